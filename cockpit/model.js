// The page's logic without a browser: the areas and keys the schema
// describes, the document of the edits, and what sovmonctl's answers mean.
// No rule of the console is written here: every value goes to sovmonctl,
// which checks it and answers with the console's own text.

// The literal end of a per-instance key's pattern: "^devices\..+\.medium\.fatal$"
// ends in ".medium.fatal", "^(total|cpu[1-9][0-9]*)\.monitor$" in ".monitor".
export function patternSuffix(pattern) {
    const body = pattern.replace(/\$$/, "");
    const start = Math.max(body.lastIndexOf(")"), body.lastIndexOf("+"), body.lastIndexOf("*")) + 1;
    return body.slice(start).replace(/\\(.)/g, "$1");
}

// The kind of input a key takes.
export function inputKind(keySchema) {
    if (keySchema.writeOnly || keySchema["x-sov-secret"])
        return "secret";
    if (Array.isArray(keySchema.enum))
        return "choice";
    const types = [].concat(keySchema.type || []);
    if (types.includes("boolean"))
        return "switch";
    if (types.includes("integer"))
        return "number";
    return "text";
}

export function nullable(keySchema) {
    return [].concat(keySchema.type || []).includes("null");
}

// One area of the page: its plain keys in the schema's order and, for an
// area with instances, one row per instance with one column per suffix.
//   { name, keys: [{key, keySchema}], instances: null | {kind, columns: [{suffix, keySchema}],
//     rows: [{name, cells: {suffix: key}}]} }
export function describeArea(name, areaSchema, values) {
    const area = { name, keys: [], instances: null };
    const properties = areaSchema.properties || {};
    for (const key of Object.keys(properties))
        if (key in values)
            area.keys.push({ key, keySchema: properties[key] });
    const patterns = Object.entries(areaSchema.patternProperties || {}).map(([pattern, keySchema]) => ({
        re: new RegExp(pattern, "u"),
        suffix: patternSuffix(pattern),
        keySchema,
    }));
    const about = areaSchema["x-sov-instances"];
    if (!about || patterns.length === 0)
        return area;
    const prefix = about.prefix || "";
    const rows = new Map();
    for (const key of Object.keys(values)) {
        if (key in properties)
            continue;
        const p = patterns.find(p => p.re.test(key));
        if (!p || !key.startsWith(prefix) || !key.endsWith(p.suffix))
            continue;
        const instance = key.slice(prefix.length, key.length - p.suffix.length);
        if (!rows.has(instance))
            rows.set(instance, { name: instance, cells: {} });
        rows.get(instance).cells[p.suffix] = key;
    }
    area.instances = {
        kind: about.kind,
        columns: patterns.map(p => ({ suffix: p.suffix, keySchema: p.keySchema })),
        rows: [...rows.values()],
    };
    return area;
}

// What an input holds as the value sovmonctl takes: a number field's digits
// as a number, an empty one as null where the key takes none (left as typed
// otherwise, so that sovmonctl answers for it).
export function valueOf(keySchema, raw) {
    const kind = inputKind(keySchema);
    if (kind === "switch")
        return raw === true || raw === "true";
    if (kind === "number" || (kind === "choice" && keySchema.enum.every(v => typeof v === "number"))) {
        const text = String(raw).trim();
        if (text === "" && nullable(keySchema))
            return null;
        return /^-?[0-9]+$/.test(text) ? Number(text) : text;
    }
    return String(raw);
}

// The document of the edits: per area only the keys whose value differs from
// the one shown. edits: {area: {key: value}}; shown: {area: {key: value}}.
export function editsDocument(shown, edits) {
    const document = {};
    for (const [area, keys] of Object.entries(edits)) {
        for (const [key, value] of Object.entries(keys)) {
            const before = shown[area] ? shown[area][key] : undefined;
            if (JSON.stringify(before) === JSON.stringify(value))
                continue;
            (document[area] ||= {})[key] = value;
        }
    }
    return document;
}

// sovmonctl import's standard output: "<area>: changed|unchanged|would
// change" per area, and under it with --diff "  <area>.<key>: <old> -> <new>".
export function parseOutcome(text) {
    const areas = [];
    const diff = [];
    for (const line of text.split("\n")) {
        let m = /^([a-z]+): (changed|unchanged|would change)$/.exec(line);
        if (m) {
            areas.push({ area: m[1], outcome: m[2] });
            continue;
        }
        m = /^ {2}([a-z]+)\.(.+): (.*) -> (.*)$/.exec(line);
        if (m)
            diff.push({ area: m[1], key: m[2], old: m[3], new: m[4] });
    }
    return { areas, diff };
}

// sovmonctl's standard error: "sovmonctl: <path>[, <path>...]: <text>" where a
// path is "<area>.<key>" or an area's name; any other line has paths [].
export function parseRefusals(text) {
    const refusals = [];
    for (const line of text.split("\n")) {
        if (!line.startsWith("sovmonctl: "))
            continue;
        const rest = line.slice("sovmonctl: ".length);
        const at = rest.indexOf(": ");
        const head = at < 0 ? "" : rest.slice(0, at);
        const paths = head.split(", ");
        if (at >= 0 && paths.every(p => /^[a-z]+(\..+)?$/.test(p)))
            refusals.push({ paths, text: rest.slice(at + 2) });
        else
            refusals.push({ paths: [], text: rest });
    }
    return refusals;
}

// A file system's bar: used space and the report thresholds, each as a
// percent of the size, in the form the file system is set to. S is the size
// in the settings' units of 100 MiB; s MiB free stands at (100 * S - s) / S
// percent used, as the settings convert it.
export function fileSystemBar(facts, values, path) {
    const mode = values[`${path}.mode`];
    const used = facts.size_bytes > 0 ? (100 * facts.used_bytes) / facts.size_bytes : 0;
    const bar = { path, mode, used, marks: [] };
    if (mode !== "percent" && mode !== "space")
        return bar;
    const S = facts.size_units;
    for (const level of ["warning", "fatal"]) {
        const value = values[`${path}.${level}_report_${mode}`];
        if (typeof value !== "number")
            continue;
        const at = mode === "percent" ? value : S > 0 ? (100 * S - value) / S : 0;
        bar.marks.push({ level, value, at: Math.min(100, Math.max(0, at)) });
    }
    return bar;
}
