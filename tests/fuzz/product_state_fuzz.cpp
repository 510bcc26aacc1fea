// Product state files of any content, in a scratch tree: a state that loads
// is saved and loads again equal (the written file is a fixed point), the
// libraries see the same products, and a state that does not load fails
// every operation and is never overwritten.
#include "agentlib/prodlib.h"
#include "standin/prodtable/store.h"
#include "tests/fuzz/framing.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr standin::Log kLog("fuzz");

std::string stateFile()
{
    std::ifstream f(fuzz::scratchRoot() + "/standin/products/state", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratchRoot();
    fuzz::removeScratch("log"); // the libraries log every refusal
    const std::string input(reinterpret_cast<const char *>(data), size);
    fuzz::writeScratch("standin/products/state", input);

    std::string formatted;
    size_t products = 0;
    {
        auto st = prodstore::load(kLog, "fuzz load", prodstore::Access::Write);
        if (!st) {
            DWORD count = 0, width = 0, flag = 7;
            char *names = nullptr;
            FUZZ_CHECK(AMACRTEnumProduct(&count, &width, &names) == 0);
            FUZZ_CHECK(AMACRTCheckInnerProduct("A", &flag) == 0 && flag == 7);
            FUZZ_CHECK(AMACRTAddInnerProduct("A") == 0);
            FUZZ_CHECK(stateFile() == input);
            return 0;
        }
        FUZZ_CHECK(!fuzz::cutShort(input, "product-state"));
        formatted = prodstore::format(**st);
        FUZZ_CHECK(fuzz::writtenWhole(formatted, "product-state"));
        products = (*st)->products.size();
        FUZZ_CHECK(prodstore::save(*st, kLog, "fuzz save"));
    }
    FUZZ_CHECK(stateFile() == formatted);
    {
        auto again = prodstore::load(kLog, "fuzz load again", prodstore::Access::Read);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(prodstore::format(**again) == formatted);
    }

    // The libraries read the same state: every product is found once.
    DWORD count = 0, width = 0;
    char *names = nullptr;
    FUZZ_CHECK(AMACRTEnumProduct(&count, &width, &names) != 0 && count == products);
    for (DWORD i = 0; i < count; ++i) {
        const char *name = names + i * (width + 1);
        DWORD flag = 0;
        FUZZ_CHECK(AMACRTCheckProduct(name, &flag) != 0 && flag == 1);
        ProductInfo *info = GetProductInfo(name);
        FUZZ_CHECK(info != nullptr && std::strcmp(info->szProductName, name) == 0);
        std::free(info);
    }
    std::free(names);
    return 0;
}
