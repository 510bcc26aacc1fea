// The page's own logic: the areas it draws from the schema and the
// settings, the document of the edits, and sovmonctl's answers read back.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as model from "../../cockpit/model.js";

// A cut of sovmonctl's schema: an area with plain keys and CPU instances,
// one with devices under a prefix, one with file systems.
const cpu = {
    properties: {
        sampling: { type: "integer", enum: [1, 10, 30], title: "Interval (sec)" },
    },
    patternProperties: {
        "^(total|cpu[1-9][0-9]*)\\.monitor$": { type: "boolean", title: "Monitor CPU load" },
        "^(total|cpu[1-9][0-9]*)\\.fatal_report$": { type: ["integer", "null"], title: "Fatal", "x-sov-qualifier": "Report" },
    },
    "x-sov-instances": { kind: "cpu", prefix: "", name: "total, cpu<k>" },
};
const storage = {
    properties: { interval: { type: ["integer", "null"] } },
    patternProperties: {
        "^devices\\..+\\.medium\\.fatal$": { type: "integer" },
        "^devices\\..+\\.hardware\\.monitor$": { type: "boolean" },
    },
    "x-sov-instances": { kind: "device", prefix: "devices.", name: "<device>" },
};
const filesystems = {
    properties: { interval: { type: ["integer", "null"] } },
    patternProperties: {
        "^/.*\\.mode$": { enum: ["off", "percent", "space"] },
        "^/.*\\.fatal_report_percent$": { type: "integer" },
    },
    "x-sov-instances": { kind: "filesystem", prefix: "", name: "<path>" },
};

test("each per-instance key lands in its row and column, plain keys stay plain", () => {
    const cases = [
        {
            name: "cpu", schema: cpu,
            values: { sampling: 10, "total.monitor": true, "total.fatal_report": 90, "cpu1.monitor": false, "cpu1.fatal_report": null },
            keys: ["sampling"], columns: [".monitor", ".fatal_report"],
            rows: { total: { ".monitor": "total.monitor", ".fatal_report": "total.fatal_report" },
                    cpu1: { ".monitor": "cpu1.monitor", ".fatal_report": "cpu1.fatal_report" } },
        },
        {
            // A device whose name holds dots, and one that has only some keys.
            name: "storage", schema: storage,
            values: { interval: 60, "devices.nvme0n1.p.medium.fatal": 10, "devices.nvme0n1.p.hardware.monitor": true, "devices.vda.medium.fatal": 3 },
            keys: ["interval"], columns: [".medium.fatal", ".hardware.monitor"],
            rows: { "nvme0n1.p": { ".medium.fatal": "devices.nvme0n1.p.medium.fatal", ".hardware.monitor": "devices.nvme0n1.p.hardware.monitor" },
                    vda: { ".medium.fatal": "devices.vda.medium.fatal" } },
        },
        {
            // Paths hold dots and slashes; "/" is a file system of its own.
            name: "filesystems", schema: filesystems,
            values: { interval: 300, "/.mode": "off", "/.fatal_report_percent": 90, "/srv/a.b.mode": "percent" },
            keys: ["interval"], columns: [".mode", ".fatal_report_percent"],
            rows: { "/": { ".mode": "/.mode", ".fatal_report_percent": "/.fatal_report_percent" },
                    "/srv/a.b": { ".mode": "/srv/a.b.mode" } },
        },
    ];
    for (const c of cases) {
        const area = model.describeArea(c.name, c.schema, c.values);
        assert.deepEqual(area.keys.map(k => k.key), c.keys, c.name);
        assert.deepEqual(area.instances.columns.map(col => col.suffix), c.columns, c.name);
        assert.deepEqual(Object.fromEntries(area.instances.rows.map(r => [r.name, r.cells])), c.rows, c.name);
    }
});

test("an area without instances has none; a key the settings lack is not drawn", () => {
    const area = model.describeArea("lan", { properties: { interval: { type: "integer" }, retry: { type: "integer" } } },
                                    { interval: 60 });
    assert.deepEqual(area.keys.map(k => k.key), ["interval"]);
    assert.equal(area.instances, null);
});

test("an input's value is what sovmonctl takes, and what it must refuse is passed on as typed", () => {
    const number = { type: "integer" };
    const orNull = { type: ["integer", "null"] };
    const cases = [
        [number, "95", 95],
        [number, " -1 ", -1],
        [orNull, "", null],
        [number, "", ""],           // no number: sovmonctl says so
        [number, "1e3", "1e3"],
        [number, "12.5", "12.5"],
        [{ type: "boolean" }, true, true],
        [{ type: "boolean" }, false, false],
        [{ type: "integer", enum: [10, 30] }, "30", 30],
        [{ enum: ["none", "nmi"] }, "nmi", "nmi"],
        [{ type: "string", writeOnly: true }, "a b", "a b"],
        [{ type: "string" }, "", ""],
    ];
    for (const [keySchema, raw, value] of cases)
        assert.deepEqual(model.valueOf(keySchema, raw), value, `${JSON.stringify(keySchema)} ${JSON.stringify(raw)}`);
});

test("the document of the edits holds only what differs from what was shown", () => {
    const shown = { cpu: { sampling: 10, "total.fatal_report": 90, "cpu1.fatal_report": null }, lan: { interval: 60 } };
    const cases = [
        { edits: {}, document: {} },
        { edits: { cpu: { sampling: 10 } }, document: {} },
        { edits: { cpu: { sampling: 30, "total.fatal_report": 90 } }, document: { cpu: { sampling: 30 } } },
        { edits: { cpu: { "cpu1.fatal_report": null } }, document: {} },
        { edits: { cpu: { "cpu1.fatal_report": 0 } }, document: { cpu: { "cpu1.fatal_report": 0 } } },
        { edits: { cpu: { "total.fatal_report": "90" } }, document: { cpu: { "total.fatal_report": "90" } } },
        { edits: { cpu: { sampling: 30 }, lan: { interval: 5 } }, document: { cpu: { sampling: 30 }, lan: { interval: 5 } } },
        // The community is shown masked: any value typed is sent.
        { edits: { general: { "snmp.community": "x" } }, document: { general: { "snmp.community": "x" } } },
    ];
    for (const c of cases)
        assert.deepEqual(model.editsDocument(shown, c.edits), c.document, JSON.stringify(c.edits));
});

test("import's answer is read per area, with each diff line", () => {
    const out = "cpu: would change\n  cpu.sampling: 10 -> 30\n  cpu.total.fatal_report: 90 -> null\n" +
        "filesystems: changed\n  filesystems./srv/a b.mode: \"off\" -> \"percent\"\n" +
        "  general.snmp.community: \"********\" -> \"********\"\nlan: unchanged\n";
    assert.deepEqual(model.parseOutcome(out), {
        areas: [{ area: "cpu", outcome: "would change" }, { area: "filesystems", outcome: "changed" },
                { area: "lan", outcome: "unchanged" }],
        diff: [
            { area: "cpu", key: "sampling", old: "10", new: "30" },
            { area: "cpu", key: "total.fatal_report", old: "90", new: "null" },
            { area: "filesystems", key: "/srv/a b.mode", old: "\"off\"", new: "\"percent\"" },
            { area: "general", key: "snmp.community", old: "\"********\"", new: "\"********\"" },
        ],
    });
    assert.deepEqual(model.parseOutcome(""), { areas: [], diff: [] });
});

test("refusals name their fields; other messages name none", () => {
    const err = [
        "sovmonctl: cpu.total.fatal_report: The fatal threshold is too large.",
        "sovmonctl: cpu.total.fatal_report, cpu.total.warning_report: The thresholds are not in the correct order.",
        "sovmonctl: temperature.CPU1 Temp.upper_fatal: 上限異常値が範囲外です。",
        "sovmonctl: raid: Can't open sovraidmon.inf!",
        "sovmonctl: standard input: not a JSON document: syntax error",
        "sovmonctl: Please confirm SOVcoresrv is running!",
        "",
    ].join("\n");
    assert.deepEqual(model.parseRefusals(err), [
        { paths: ["cpu.total.fatal_report"], text: "The fatal threshold is too large." },
        { paths: ["cpu.total.fatal_report", "cpu.total.warning_report"], text: "The thresholds are not in the correct order." },
        { paths: ["temperature.CPU1 Temp.upper_fatal"], text: "上限異常値が範囲外です。" },
        { paths: ["raid"], text: "Can't open sovraidmon.inf!" },
        { paths: [], text: "standard input: not a JSON document: syntax error" },
        { paths: [], text: "Please confirm SOVcoresrv is running!" },
    ]);
});

test("a file system's bar: used space and thresholds in the form it is set to", () => {
    const MiB = 1048576;
    const facts = { path: "/srv", size_bytes: 1024 * MiB, used_bytes: 256 * MiB, size_units: 10 };
    const values = mode => ({
        "/srv.mode": mode, "/srv.fatal_report_percent": 90, "/srv.warning_report_percent": 80,
        "/srv.fatal_report_space": 200, "/srv.warning_report_space": 450,
    });
    const cases = [
        { mode: "percent", marks: [{ level: "warning", value: 80, at: 80 }, { level: "fatal", value: 90, at: 90 }] },
        // s MiB free of S = 10 units stands at (1000 - s) / 10 percent used.
        { mode: "space", marks: [{ level: "warning", value: 450, at: 55 }, { level: "fatal", value: 200, at: 80 }] },
        { mode: "off", marks: [] },
    ];
    for (const c of cases) {
        const bar = model.fileSystemBar(facts, values(c.mode), "/srv");
        assert.equal(bar.used, 25, c.mode);
        assert.deepEqual(bar.marks, c.marks, c.mode);
    }
    // Free space beyond the size, and an empty file system, stay on the bar.
    const tiny = { path: "/t", size_bytes: 0, used_bytes: 0, size_units: 0 };
    assert.deepEqual(model.fileSystemBar(tiny, { "/t.mode": "space", "/t.fatal_report_space": 5 }, "/t"),
                     { path: "/t", mode: "space", used: 0, marks: [{ level: "fatal", value: 5, at: 0 }] });
    const big = model.fileSystemBar(facts, { "/srv.mode": "space", "/srv.fatal_report_space": 5000 }, "/srv");
    assert.equal(big.marks[0].at, 0);
});
