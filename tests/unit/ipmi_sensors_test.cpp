// The stand-in's simulated IPMI controller, through the agent's interface,
// against a scratch tree.
#include "agentlib/ipmi.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kFile[] = "standin/ipmi_sensors";
// The same mark serves the unsigned monitor flag and the signed thresholds; the cast spares the
// threshold comparisons a mix of signed and unsigned.
constexpr LONG NP = static_cast<LONG>(SOV_IPMI_NOT_PRESENT);

// A line holds the kind, the sensor number, settable, monitor, then the thresholds from upper
// fatal down to lower fatal, then upper maximum and minimum, lower maximum and minimum, and the
// name, which may contain spaces. A dash means an absent threshold or, in the monitor field, a
// sensor that cannot be monitored. The order of the lines matters: the tests address the
// temperature sensors as records 0 to 3, skipping the voltage line between them.
const std::string kSensors = "# test sensors\n"
                             "temp 7 1 1  95 85 10 5  125 40 40 -40  CPU1 Temp\n"
                             "volt 1 1 1  13200 12600 11400 10800  14400 12000 12000 9600  12V\n"
                             "\n"
                             "temp 3 0 1  100 90 - -  120 50 50 0  PSU1 Temp\n"
                             "temp 4 1 0  50 45 - -  70 20 20 -20  Front Panel Temp\n"
                             "temp 9 1 -  85 80 5 0  100 30 30 -20  DIMM Area Temp\n";

// Each test gets a fresh tree with the sensor file above. The name table filled by the first load
// call is input to the second, so the two calls must run in this order and share the same table.
class IpmiSensors : public ::testing::Test {
protected:
    void SetUp() override { tree.write(kFile, kSensors); }

    // Runs the two load calls for the temperature sensors.
    DWORD loadTemp()
    {
        DWORD count = 0;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(GetIpmiTempLocation(&count, names.data()), 1);
        EXPECT_EQ(TempGetIpmiThreshold(names.data(), data.data(), count), 1);
        return count;
    }

    TempTree tree;
    // The interface gets bare pointers, so the tables have to be full size before a call. The size
    // goes through a temporary because a member's initializer cannot be written with parentheses.
    std::vector<TEMPSENSORTABLE> names = std::vector<TEMPSENSORTABLE>(SOV_IPMI_TEMP_RECORDS);
    std::vector<SOVAIPMITEMPTHRESHDATA> data = std::vector<SOVAIPMITEMPTHRESHDATA>(SOV_IPMI_TEMP_RECORDS);
};

TEST_F(IpmiSensors, ListsTheSensorsOfEachKindInFileOrder)
{
    ASSERT_EQ(loadTemp(), 4u);
    EXPECT_STREQ(names[0].SensorName, "CPU1 Temp");
    EXPECT_STREQ(names[1].SensorName, "PSU1 Temp");
    EXPECT_STREQ(names[2].SensorName, "Front Panel Temp");
    EXPECT_STREQ(names[3].SensorName, "DIMM Area Temp");

    const SOVAIPMITEMPTHRESHDATA &cpu = data[0];
    // This field carries the sensor number from the file. The write finds its sensor by it, so it
    // has to survive from load to write.
    EXPECT_EQ(cpu.Reserved0, 7u);
    EXPECT_EQ(cpu.MonitorFlag, 1u);
    EXPECT_EQ(cpu.Settable, 1);
    EXPECT_EQ((std::vector<LONG> {cpu.UpperFatal, cpu.UpperWarning, cpu.LowerWarning, cpu.LowerFatal}),
              (std::vector<LONG> {95, 85, 10, 5}));
    EXPECT_EQ((std::vector<LONG> {cpu.UpperMax, cpu.UpperMin, cpu.LowerMax, cpu.LowerMin}),
              (std::vector<LONG> {125, 40, 40, -40}));
    EXPECT_EQ(data[1].Settable, 0);
    // A dash in the file arrives as the not-present mark, in the thresholds here and in the
    // monitor flag of record 3.
    EXPECT_EQ(data[2].LowerWarning, NP);
    EXPECT_EQ(data[2].LowerFatal, NP);
    EXPECT_EQ(data[2].MonitorFlag, 0u);
    EXPECT_EQ(data[3].MonitorFlag, SOV_IPMI_NOT_PRESENT);

    // The voltage names and the voltage thresholds have table sizes of their own, so each vector
    // takes its own constant.
    std::vector<VOLTSENSORTABLE> vnames(SOV_IPMI_VOLT_NAME_RECORDS);
    std::vector<SOVAIPMIVOLTTHRESHDATA> vdata(SOV_IPMI_VOLT_RECORDS);
    DWORD vcount = 0;
    ASSERT_EQ(GetIpmiVoltLocation(&vcount, vnames.data()), 1);
    ASSERT_EQ(vcount, 1u);
    ASSERT_EQ(VoltGetIpmiThreshold(vnames.data(), vdata.data(), vcount), 1);
    EXPECT_STREQ(vnames[0].SensorName, "12V");
    EXPECT_EQ(vdata[0].UpperFatal, 13200);
    EXPECT_EQ(vdata[0].Settable, 1);
}

TEST_F(IpmiSensors, ThresholdsFollowTheSensorNumberNotThePosition)
{
    DWORD count = 0;
    ASSERT_EQ(GetIpmiTempLocation(&count, names.data()), 1);
    // The file changes order between the two calls.
    tree.write(kFile, "temp 3 0 1 100 90 - - 120 50 50 0 PSU1 Temp\n"
                      "temp 9 1 - 85 80 5 0 100 30 30 -20 DIMM Area Temp\n"
                      "temp 4 1 0 50 45 - - 70 20 20 -20 Front Panel Temp\n"
                      "temp 7 1 1 95 85 10 5 125 40 40 -40 CPU1 Temp\n");
    ASSERT_EQ(TempGetIpmiThreshold(names.data(), data.data(), count), 1);
    EXPECT_EQ(data[0].UpperFatal, 95);
    EXPECT_EQ(data[1].UpperFatal, 100);

    // A sensor that disappeared fails the read.
    tree.write(kFile, "temp 7 1 1 95 85 10 5 125 40 40 -40 CPU1 Temp\n");
    // The count is still 4 while the file has one sensor left. Sensor 7 is found, and sensor 3,
    // next in the name table, is the one the log names.
    EXPECT_EQ(TempGetIpmiThreshold(names.data(), data.data(), count), 0);
    EXPECT_NE(tree.log().find("sensor 3 is no longer in the sensor file"), std::string::npos) << tree.log();
}

TEST_F(IpmiSensors, TheShippedDefaultIsARealisticServer)
{
    std::ifstream f(std::string(SOV_SOURCE_DATA_DIR) + "/defaults/tree/standin/ipmi_sensors");
    std::ostringstream ss;
    ss << f.rdbuf();
    // A default file that cannot be opened also ends up as an empty text, so this stops the test
    // before it writes an empty sensor file.
    ASSERT_FALSE(ss.str().empty());
    tree.write(kFile, ss.str());

    DWORD count = loadTemp();
    std::vector<VOLTSENSORTABLE> vnames(SOV_IPMI_VOLT_NAME_RECORDS);
    std::vector<SOVAIPMIVOLTTHRESHDATA> vdata(SOV_IPMI_VOLT_RECORDS);
    DWORD vcount = 0;
    ASSERT_EQ(GetIpmiVoltLocation(&vcount, vnames.data()), 1);
    ASSERT_EQ(VoltGetIpmiThreshold(vnames.data(), vdata.data(), vcount), 1);

    // Each kind has several sensors, among them one read-only, one with an
    // absent threshold and one that cannot be monitored.
    auto features = [](const auto *recs, DWORD n) {
        int readOnly = 0, absent = 0, unmonitorable = 0;
        for (DWORD i = 0; i < n; ++i) {
            // Settable is compared with 1 and not with 0, as the validation rules do: any other
            // value means read-only.
            readOnly += recs[i].Settable != 1;
            absent += recs[i].UpperFatal == NP || recs[i].UpperWarning == NP || recs[i].LowerWarning == NP ||
                      recs[i].LowerFatal == NP;
            unmonitorable += recs[i].MonitorFlag == SOV_IPMI_NOT_PRESENT;
        }
        // The counts are reduced to 0 or 1, so sensors can be added to the default file without
        // touching the expected values.
        return std::vector<int> {readOnly > 0, absent > 0, unmonitorable > 0};
    };
    EXPECT_GE(count, 4u);
    EXPECT_GE(vcount, 4u);
    EXPECT_EQ(features(data.data(), count), (std::vector<int> {1, 1, 1}));
    EXPECT_EQ(features(vdata.data(), vcount), (std::vector<int> {1, 1, 1}));
}

TEST_F(IpmiSensors, AMissingOrGarbledFileFailsTheLoadWithTheReasonLogged)
{
    struct Case {
        const char *what;
        std::string content; // empty: no file
        const char *logged;
    };
    // Most rows spoil one field of a valid line, and the text looked for names that field, so a
    // row cannot pass on some other complaint. 4294967296 is 2 to the power 32 and would wrap to 0
    // if cut to 32 bits. 16777215 is refused as a number, which leaves the dash as the way to
    // write an absent threshold. The row with a leading comment shows that comments count in the
    // line number.
    const Case cases[] = {
        {"missing", "", "cannot read"},
        {"unknown kind", "fan 1 1 1 95 85 10 5 125 40 40 -40 Fan1\n", "line 1: unknown kind"},
        {"too few fields", "temp 1 1 1 95 85 10 5 125 40 40\n", "line 1: too few fields"},
        {"no name", "temp 1 1 1 95 85 10 5 125 40 40 -40   \n", "line 1: the name"},
        {"word threshold", "# c\ntemp 1 1 1 95 hot 10 5 125 40 40 -40 CPU1\n", "line 2: threshold 'hot'"},
        {"number past 32 bits", "temp 1 1 1 4294967296 85 10 5 125 40 40 -40 CPU1\n", "line 1: threshold"},
        {"mark spelled out", "temp 1 1 1 16777215 85 10 5 125 40 40 -40 CPU1\n", "line 1: threshold"},
        {"absent limit", "temp 1 1 1 95 85 10 5 - 40 40 -40 CPU1\n", "line 1: limit '-'"},
        {"settable 2", "temp 1 2 1 95 85 10 5 125 40 40 -40 CPU1\n", "line 1: settable"},
        {"monitor x", "temp 1 1 x 95 85 10 5 125 40 40 -40 CPU1\n", "line 1: monitor"},
        {"number 256", "temp 256 1 1 95 85 10 5 125 40 40 -40 CPU1\n", "line 1: sensor number"},
        {"repeated number", "temp 1 1 1 95 85 10 5 125 40 40 -40 A\ntemp 1 1 1 95 85 10 5 125 40 40 -40 B\n",
         "line 2: sensor number 1 is used twice"},
        {"long name", "temp 1 1 1 95 85 10 5 125 40 40 -40 " + std::string(128, 'n') + "\n", "line 1: the name"},
        // A carriage return before the line's own CR LF, or ending a last
        // line, belongs to the name: refused rather than lost on a rewrite.
        {"name ending in CR", "temp 1 1 1 95 85 10 5 125 40 40 -40 CPU1\r\r\n", "line 1: the name holds a control"},
        {"last line ending in CR", "temp 1 1 1 95 85 10 5 125 40 40 -40 CPU1\r", "line 1: the name holds a control"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A tree of its own for each row, so the log holds that row's message alone, and the first
        // row really has no sensor file although the fixture's tree has one.
        TempTree t;
        if (!c.content.empty())
            t.write(kFile, c.content);
        DWORD count = 99;
        EXPECT_EQ(GetIpmiTempLocation(&count, names.data()), 0);
        EXPECT_NE(t.log().find(std::string("GetIpmiTempLocation: ")), std::string::npos) << t.log();
        EXPECT_NE(t.log().find(c.logged), std::string::npos) << t.log();
    }
}

TEST_F(IpmiSensors, AWriteAppliesMonitorFlagsAndTheThresholdsMarkedChanged)
{
    DWORD count = loadTemp();
    // Both new values lie within the limits of sensor 7 and keep the falling order: 100, 85, 10,
    // -5. One that did not would refuse the whole write.
    data[0].UpperFatal = 100;
    data[0].LowerFatal = -5;
    data[0].ChangeFlag = 1;
    // Monitor flags are applied whatever ChangeFlag says; records 1 and 2 are switched below with
    // their flag left at 0.
    data[0].MonitorFlag = 0;
    data[2].UpperFatal = 55; // not marked changed: ignored
    data[2].MonitorFlag = 1;
    data[1].MonitorFlag = 0; // read-only thresholds, switchable monitoring
    ASSERT_EQ(TempSetIpmiThreshold(data.data(), count), 1);

    // Read back into a second table, so the edits still in the first cannot pass for stored
    // values.
    std::vector<SOVAIPMITEMPTHRESHDATA> again(SOV_IPMI_TEMP_RECORDS);
    ASSERT_EQ(TempGetIpmiThreshold(names.data(), again.data(), count), 1);
    EXPECT_EQ(again[0].UpperFatal, 100);
    EXPECT_EQ(again[0].LowerFatal, -5);
    EXPECT_EQ(again[0].MonitorFlag, 0u);
    EXPECT_EQ(again[1].MonitorFlag, 0u);
    // The 55 was dropped and the file's 50 stands, while the monitor flag of the same record was
    // taken.
    EXPECT_EQ(again[2].UpperFatal, 50);
    EXPECT_EQ(again[2].MonitorFlag, 1u);

    // Comments, blank lines, the untouched sensors' lines and the other
    // kind's stay as they were.
    std::string file = tree.read(kFile);
    // 15 is the length of the comment line with its line end.
    EXPECT_EQ(file.substr(0, 15), "# test sensors\n");
    EXPECT_NE(file.find("volt 1 1 1  13200 12600 11400 10800  14400 12000 12000 9600  12V\n\n"), std::string::npos)
        << file;
    EXPECT_NE(file.find("temp 9 1 -  85 80 5 0  100 30 30 -20  DIMM Area Temp\n"), std::string::npos) << file;
    EXPECT_EQ(file.find(".tmp"), std::string::npos);
}

// Only the changed sensor's line is rewritten: every other line keeps its
// bytes, its CR LF end included, and a last line without an end keeps none.
TEST_F(IpmiSensors, AWriteKeepsEveryUntouchedLineByteForByte)
{
    // Three cases in one file: lines ending in CR LF, an empty line, and a last line with no end
    // at all.
    const std::string crlf = "# dos file\r\n"
                             "temp 7 1 1  95 85 10 5  125 40 40 -40  CPU1 Temp\r\n"
                             "\r\n"
                             "temp 3 1 1  100 90 - -  120 50 50 0  PSU1 Temp";
    tree.write(kFile, crlf);
    DWORD count = loadTemp();
    ASSERT_EQ(count, 2u);
    data[0].UpperFatal = 100;
    data[0].ChangeFlag = 1;
    ASSERT_EQ(TempSetIpmiThreshold(data.data(), count), 1);
    std::string file = tree.read(kFile);
    const std::string untouchedHead = "# dos file\r\n";
    // Starts with the line end of the empty line, so the comparison covers that line too and shows
    // that nothing was added after the last one.
    const std::string untouchedTail = "\r\ntemp 3 1 1  100 90 - -  120 50 50 0  PSU1 Temp";
    EXPECT_EQ(file.substr(0, untouchedHead.size()), untouchedHead);
    // The sizes are unsigned: with a shorter file the subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(file.size(), untouchedTail.size());
    EXPECT_EQ(file.substr(file.size() - untouchedTail.size()), untouchedTail);
    // The rewritten line must keep its own CR LF as well, followed by that of the empty line.
    EXPECT_NE(file.find("CPU1 Temp\r\n\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find(" 100 "), std::string::npos) << file;
}

TEST_F(IpmiSensors, ARecordThatDoesNotFitRefusesTheWholeWrite)
{
    struct Case {
        const char *what;
        size_t record;
        void (*change)(SOVAIPMITEMPTHRESHDATA &);
        const char *logged;
    };
    // The record index picks the sensor that fits the fault: 0 has all thresholds and can be set,
    // 1 is read-only, 2 has no lower thresholds, 3 cannot be monitored.
    const Case cases[] = {
        {"unknown sensor", 0, [](SOVAIPMITEMPTHRESHDATA &r) { r.Reserved0 = 200; }, "no such sensor"},
        {"monitor flag 2", 0, [](SOVAIPMITEMPTHRESHDATA &r) { r.MonitorFlag = 2; }, "monitor flag 2"},
        {"monitoring an unmonitorable sensor", 3, [](SOVAIPMITEMPTHRESHDATA &r) { r.MonitorFlag = 1; },
         "monitor flag 1"},
        {"change flag 2", 0, [](SOVAIPMITEMPTHRESHDATA &r) { r.ChangeFlag = 2; }, "change flag 2"},
        {"read-only thresholds", 1, [](SOVAIPMITEMPTHRESHDATA &r) { r.ChangeFlag = 1; }, "read-only"},
        {"absent threshold given", 2,
         [](SOVAIPMITEMPTHRESHDATA &r) {
             r.ChangeFlag = 1;
             // 25 is also above this sensor's lower maximum of 20, but the message must be about
             // the threshold that was absent.
             r.LowerWarning = 25;
         },
         "added or removed"},
        {"above the upper bound", 0,
         [](SOVAIPMITEMPTHRESHDATA &r) {
             r.ChangeFlag = 1;
             r.UpperFatal = 126;
         },
         "outside 40 to 125"},
        {"below the lower bound", 0,
         [](SOVAIPMITEMPTHRESHDATA &r) {
             r.ChangeFlag = 1;
             r.LowerFatal = -41;
         },
         "outside -40 to 40"},
        {"equal thresholds", 0,
         [](SOVAIPMITEMPTHRESHDATA &r) {
             r.ChangeFlag = 1;
             // Within 40..125 but equal to the upper fatal, so only the order rule can refuse it.
             r.UpperWarning = 95;
         },
         "fall strictly"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // File and table are both reset, so that neither an earlier row's edit nor a write that
        // wrongly went through reaches the next row.
        tree.write(kFile, kSensors);
        data.assign(data.size(), SOVAIPMITEMPTHRESHDATA {});
        DWORD count = loadTemp();
        // Valid by itself. If records were stored one by one, this change would reach the file
        // before a later record was refused.
        data[0].MonitorFlag = 0; // a change that must not land either
        c.change(data[c.record]);
        // The log grows over all rows of this test; only what this write adds is looked at, or an
        // earlier message could satisfy the check.
        size_t logged = tree.log().size();
        EXPECT_EQ(TempSetIpmiThreshold(data.data(), count), 0);
        EXPECT_EQ(tree.read(kFile), kSensors);
        std::string line = tree.log().substr(logged);
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
        EXPECT_NE(line.find("nothing written"), std::string::npos) << line;
    }
}

TEST_F(IpmiSensors, CountsAreHeldToTheTables)
{
    std::string many;
    // More sensors than the table holds, yet with numbers below 256, so the file itself is valid
    // and only the count is at issue.
    for (int i = 0; i < 170; ++i)
        many += "temp " + std::to_string(i) + " 1 1 95 85 10 5 125 40 40 -40 T" + std::to_string(i) + "\n";
    tree.write(kFile, many);
    DWORD count = 0;
    ASSERT_EQ(GetIpmiTempLocation(&count, names.data()), 1);
    // The list is cut to the table and the call still succeeds, with a log line about the rest.
    // The last name, T163, shows that the first sensors are the ones kept.
    EXPECT_EQ(count, static_cast<DWORD>(SOV_IPMI_TEMP_RECORDS));
    EXPECT_STREQ(names[SOV_IPMI_TEMP_RECORDS - 1].SensorName, "T163");
    EXPECT_NE(tree.log().find("more sensors than the table holds"), std::string::npos);

    // A count given by the caller is refused instead of cut: one more than the table would read or
    // write past its end.
    EXPECT_EQ(TempGetIpmiThreshold(names.data(), data.data(), SOV_IPMI_TEMP_RECORDS + 1), 0);
    EXPECT_EQ(TempSetIpmiThreshold(data.data(), SOV_IPMI_TEMP_RECORDS + 1), 0);
    std::vector<VOLTSENSORTABLE> vnames(SOV_IPMI_VOLT_NAME_RECORDS);
    std::vector<SOVAIPMIVOLTTHRESHDATA> vdata(SOV_IPMI_VOLT_RECORDS);
    EXPECT_EQ(VoltGetIpmiThreshold(vnames.data(), vdata.data(), SOV_IPMI_VOLT_RECORDS + 1), 0);
    EXPECT_EQ(VoltpSetIpmiThreshold(vdata.data(), SOV_IPMI_VOLT_RECORDS + 1), 0);
}

TEST_F(IpmiSensors, NoSensorsOfAKindIsASuccessWithCountZero)
{
    tree.write(kFile, "# nothing\nvolt 1 1 1 13200 12600 11400 10800 14400 12000 12000 9600 12V\n");
    // Starts nonzero, so the 0 must come from the call.
    DWORD count = 5;
    ASSERT_EQ(GetIpmiTempLocation(&count, names.data()), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(TempGetIpmiThreshold(names.data(), data.data(), 0), 1);
    EXPECT_EQ(TempSetIpmiThreshold(data.data(), 0), 1);
}

TEST_F(IpmiSensors, EachOperationHonoursTheFaultList)
{
    // Both kinds are loaded first, so each call below has valid input and its failure can come
    // only from the fault list.
    DWORD count = loadTemp();
    std::vector<VOLTSENSORTABLE> vnames(SOV_IPMI_VOLT_NAME_RECORDS);
    std::vector<SOVAIPMIVOLTTHRESHDATA> vdata(SOV_IPMI_VOLT_RECORDS);
    DWORD vcount = 0;
    ASSERT_EQ(GetIpmiVoltLocation(&vcount, vnames.data()), 1);
    ASSERT_EQ(VoltGetIpmiThreshold(vnames.data(), vdata.data(), vcount), 1);

    struct Case {
        const char *op;
        // These lambdas capture the tables and counts, which a plain function pointer could not
        // hold.
        std::function<int()> call;
    };
    const Case cases[] = {
        {"GetIpmiTempLocation", [&] { return GetIpmiTempLocation(&count, names.data()); }},
        {"TempGetIpmiThreshold", [&] { return TempGetIpmiThreshold(names.data(), data.data(), count); }},
        {"TempSetIpmiThreshold", [&] { return TempSetIpmiThreshold(data.data(), count); }},
        {"GetIpmiVoltLocation", [&] { return GetIpmiVoltLocation(&vcount, vnames.data()); }},
        {"VoltGetIpmiThreshold", [&] { return VoltGetIpmiThreshold(vnames.data(), vdata.data(), vcount); }},
        {"VoltpSetIpmiThreshold", [&] { return VoltpSetIpmiThreshold(vdata.data(), vcount); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        tree.write("standin/faults", std::string(c.op) + "\n");
        EXPECT_EQ(c.call(), 0);
        // With the list emptied the same call succeeds at once, so the list has to be read at each
        // call and not kept from the first.
        tree.write("standin/faults", "");
        EXPECT_EQ(c.call(), 1);
    }
}

} // namespace
