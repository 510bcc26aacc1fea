// The shutdown and watchdog settings service through its C interface, in a
// scratch tree. Action codes against their documented bit layout (bits 6..4
// the pre-timeout interrupt, 2 for NMI; bits 2..0 the action 0-3), in both
// directions, with a refusal leaving the outputs alone. Records against the
// documented rules of a Set: the service word as a Get left it, Enable 0 or 1,
// and for an enabled setting the timeout (300..6000 shutdown, 90..600
// watchdog), the interval (30..60) and a code of a pair; a stored record
// reads back as stored, a refused one changes nothing.
//
// The input is read as little-endian 32-bit words: a code, two list
// positions, a shutdown record (Enable, Timeout, Action), a watchdog record
// (Enable, Interval, Timeout, Action) and a word whose low bits change the
// service word of either record.
#include "agentlib/hostbase.h"
#include "agentlib/power.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"

#include <cstring>

namespace {

struct Words {
    const uint8_t *data;
    size_t size, at = 0;
    uint32_t next()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i, ++at)
            v |= (at < size ? uint32_t {data[at]} : 0u) << (8 * i);
        return v;
    }
};

// The pair of a code by its bits, if it has one.
bool pairOf(LONG code, LONG &when, LONG &after)
{
    const uint32_t bits = static_cast<uint32_t>(code);
    const uint32_t interrupt = (bits >> 4) & 7, action = bits & 7;
    if ((bits & ~uint32_t {0x77}) != 0 || (bits & 0x08) != 0 || (interrupt != 0 && interrupt != 2) || action > 3)
        return false;
    when = interrupt == 2 ? SOV_WHEN_NMI : SOV_WHEN_NOTHING;
    after = static_cast<LONG>(action);
    return true;
}

bool isCode(LONG code)
{
    LONG w, a;
    return pairOf(code, w, a);
}

bool in(DWORD v, DWORD lo, DWORD hi) { return v >= lo && v <= hi; }

void checkCodes(LONG code, LONG when, LONG after)
{
    LONG w = -77, a = -77, expectedWhen = 0, expectedAfter = 0;
    const bool known = pairOf(code, expectedWhen, expectedAfter);
    FUZZ_CHECK((GetTimeoutAct(&w, &a, code) != 0) == known);
    FUZZ_CHECK(known ? w == expectedWhen && a == expectedAfter : w == -77 && a == -77);
    if (known) {
        LONG back = -77;
        FUZZ_CHECK(SetTimeoutAct(w, a, &back) != 0 && back == code);
    }

    LONG c = -77;
    const bool listed = (when == SOV_WHEN_NOTHING || when == SOV_WHEN_NMI) && after >= 0 && after <= 3;
    FUZZ_CHECK((SetTimeoutAct(when, after, &c) != 0) == listed);
    FUZZ_CHECK(listed ? c == (when == SOV_WHEN_NMI ? 0x20 : 0) + after : c == -77);
}

bool sameShutdown(const SHUTDOWNDATA &a, const SHUTDOWNDATA &b)
{
    return a.Enable == b.Enable && a.Timeout == b.Timeout && a.Action == b.Action && a.Reserved == b.Reserved;
}

bool sameWdt(const WDTDATA &a, const WDTDATA &b)
{
    return a.Enable == b.Enable && a.Interval == b.Interval && a.Timeout == b.Timeout && a.Action == b.Action &&
           a.Reserved == b.Reserved;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratchRoot();
    Words in_ {data, size};
    const LONG code = static_cast<LONG>(in_.next());
    const LONG when = static_cast<LONG>(in_.next());
    const LONG after = static_cast<LONG>(in_.next());
    checkCodes(code, when, after);

    SHUTDOWNDATA shutdown, storedShutdown;
    FUZZ_CHECK(GetAllofShutDown(&storedShutdown) == 1);
    shutdown = storedShutdown;
    shutdown.Enable = static_cast<LONG>(in_.next());
    shutdown.Timeout = in_.next();
    shutdown.Action = static_cast<LONG>(in_.next());

    WDTDATA wdt, storedWdt;
    FUZZ_CHECK(GetAllofWDT(&storedWdt) == 1);
    wdt = storedWdt;
    wdt.Enable = static_cast<LONG>(in_.next());
    wdt.Interval = in_.next();
    wdt.Timeout = in_.next();
    wdt.Action = static_cast<LONG>(in_.next());

    const uint32_t damage = in_.next();
    if ((damage & 1) != 0)
        shutdown.Reserved ^= 0x100;
    if ((damage & 2) != 0)
        wdt.Reserved ^= 0x100;

    const bool shutdownOk = (damage & 1) == 0 && (shutdown.Enable == 0 || shutdown.Enable == 1) &&
                            (shutdown.Enable == 0 || (in(shutdown.Timeout, 300, 6000) && isCode(shutdown.Action)));
    SHUTDOWNDATA given = shutdown;
    FUZZ_CHECK(SetAllofShutDown(&shutdown) == (shutdownOk ? 0 : ERROR_INVALID_PARAMETER));
    FUZZ_CHECK(sameShutdown(shutdown, given));
    SHUTDOWNDATA back;
    FUZZ_CHECK(GetAllofShutDown(&back) == 1);
    if (shutdownOk) {
        given.Reserved = storedShutdown.Reserved;
        FUZZ_CHECK(sameShutdown(back, given));
    } else {
        FUZZ_CHECK(sameShutdown(back, storedShutdown));
    }

    const bool wdtOk =
        (damage & 2) == 0 && (wdt.Enable == 0 || wdt.Enable == 1) &&
        (wdt.Enable == 0 || (in(wdt.Timeout, 90, 600) && in(wdt.Interval, 30, 60) && isCode(wdt.Action)));
    WDTDATA givenWdt = wdt;
    FUZZ_CHECK(SetAllofWDT(&wdt) == (wdtOk ? 0 : ERROR_INVALID_PARAMETER));
    FUZZ_CHECK(sameWdt(wdt, givenWdt));
    WDTDATA backWdt;
    FUZZ_CHECK(GetAllofWDT(&backWdt) == 1);
    if (wdtOk) {
        givenWdt.Reserved = storedWdt.Reserved;
        FUZZ_CHECK(sameWdt(backWdt, givenWdt));
    } else {
        FUZZ_CHECK(sameWdt(backWdt, storedWdt));
    }
    return 0;
}
