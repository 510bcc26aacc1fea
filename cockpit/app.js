// The page: reads the schema, the settings and the facts through sovmonctl,
// shows one area at a time, checks the edits with sovmonctl before Apply and
// applies them with it. Every text of a setting is the console's own, as
// sovmonctl gives it in Cockpit's language.
import { sovmonctl } from "./config.js";
import * as model from "./model.js";

const _ = cockpit.gettext;

// The areas' names as the page's menu shows them (the console's own names
// of its panels are not in the schema).
const AREA_TITLES = {
    general: _("General"),
    cpu: _("CPU"),
    syslog: _("System log"),
    storage: _("Storage"),
    filesystems: _("File systems"),
    lan: _("LAN"),
    raid: _("RAID"),
    temperature: _("Temperature"),
    voltage: _("Voltage"),
    watchdog: _("Watchdog"),
    shutdown: _("Shutdown"),
};

const state = {
    schema: null,
    areas: [],   // [{name, error, values, description}]
    shown: {},   // {area: values as sovmonctl showed them}
    edits: {},   // {area: {key: value}}
    facts: null, // sovmonctl facts -o json
    current: null,
    checked: null, // the document the last check passed, as text
};

const $ = id => document.getElementById(id);

function element(tag, attributes = {}, ...children) {
    const e = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes))
        if (value !== undefined && value !== null && value !== false)
            e.setAttribute(name, value === true ? "" : String(value));
    for (const child of children)
        if (child !== null && child !== undefined)
            e.append(child);
    return e;
}

function svg(tag, attributes = {}) {
    const e = document.createElementNS("http://www.w3.org/2000/svg", tag);
    for (const [name, value] of Object.entries(attributes))
        e.setAttribute(name, String(value));
    return e;
}

function japanese() {
    return (cockpit.language || "en").startsWith("ja");
}

// sovmonctl with an argument list (never a shell), as the superuser, with
// its texts in the page's language: always said, since one bridge may serve
// sessions of several languages and keeps the LANG of the first. Answers
// {status, out, err}. SOV_TOOL names the page in the journal entries of what
// is stored.
function run(args, input) {
    const options = {
        superuser: "require",
        err: "message",
        environ: [japanese() ? "LANG=ja_JP.UTF-8" : "LANG=C.UTF-8", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES=",
                  "SOV_TOOL=cockpit"],
    };
    return new Promise(resolve => {
        const process = cockpit.spawn([sovmonctl, ...args], options);
        process.then((out, err) => resolve({ status: 0, out, err: err || "" }),
                     (ex, out) => resolve({
                         status: ex.exit_status === null || ex.exit_status === undefined ? -1 : ex.exit_status,
                         out: out || "",
                         err: ex.message || String(ex),
                     }));
        if (input !== undefined)
            process.input(input);
    });
}

function setStatus(text, kind = "") {
    const s = $("status");
    s.textContent = text;
    s.className = kind;
}

async function load() {
    setStatus(_("Reading the settings..."));
    const schema = await run(["schema"]);
    if (schema.status !== 0) {
        setStatus(schema.err, "error");
        return;
    }
    state.schema = JSON.parse(schema.out);
    const names = Object.keys(state.schema.properties);
    const [facts, ...shown] = await Promise.all([run(["facts", "-o", "json"]),
        ...names.map(name => run(["show", name, "-o", "json"]))]);
    state.facts = facts.status === 0 ? JSON.parse(facts.out) : null;
    state.areas = names.map((name, i) => {
        if (shown[i].status !== 0)
            return { name, error: shown[i].err };
        const values = JSON.parse(shown[i].out)[name];
        return { name, values, description: model.describeArea(name, state.schema.properties[name], values) };
    });
    state.shown = Object.fromEntries(state.areas.filter(a => a.values).map(a => [a.name, a.values]));
    state.edits = {};
    state.checked = null;
    setStatus("");
    drawMenu();
    show(state.current && names.includes(state.current) ? state.current : names[0]);
}

function drawMenu() {
    const nav = $("areas");
    nav.replaceChildren(...state.areas.map(a => {
        const b = element("button", { type: "button", "data-area": a.name }, AREA_TITLES[a.name] || a.name);
        b.addEventListener("click", () => show(a.name));
        return b;
    }));
}

function show(name) {
    state.current = name;
    for (const b of $("areas").children)
        b.classList.toggle("current", b.dataset.area === name);
    const area = state.areas.find(a => a.name === name);
    const main = $("area");
    main.dataset.area = name;
    if (!area) {
        main.replaceChildren();
        return;
    }
    const title = element("h2", {}, AREA_TITLES[name] || name);
    if (area.error) {
        main.replaceChildren(title, element("p", { class: "error" }, area.error));
        return;
    }
    const parts = [title];
    if (name === "filesystems" && state.facts && state.facts.filesystems)
        parts.push(drawBars(area));
    if (area.description.keys.length)
        parts.push(drawKeys(area));
    if (area.description.instances && area.description.instances.rows.length)
        parts.push(drawInstances(area));
    main.replaceChildren(...parts);
}

function valueNow(area, key) {
    const edits = state.edits[area];
    return edits && key in edits ? edits[key] : state.shown[area][key];
}

function edit(area, key, keySchema, raw) {
    (state.edits[area] ||= {})[key] = model.valueOf(keySchema, raw);
    state.checked = null;
    $("apply").disabled = true;
    if (area === "filesystems")
        redrawBars();
}

// The input of one key, named by data-key "<area>.<key>".
function input(area, key, keySchema, label) {
    const path = `${area}.${key}`;
    const kind = model.inputKind(keySchema);
    const value = valueNow(area, key);
    let field;
    if (kind === "switch") {
        field = element("input", { type: "checkbox", role: "switch", "data-key": path, "aria-label": label });
        field.checked = value === true;
        field.addEventListener("change", () => edit(area, key, keySchema, field.checked));
    } else if (kind === "choice") {
        const words = keySchema["x-sov-word-labels"] || {};
        field = element("select", { "data-key": path, "aria-label": label },
                        ...keySchema.enum.map(v => element("option", { value: String(v) }, words[v] || String(v))));
        field.value = String(value);
        field.addEventListener("change", () => edit(area, key, keySchema, field.value));
    } else if (kind === "number") {
        field = element("input", {
            type: "number", step: 1, "data-key": path, "aria-label": label,
            min: keySchema["x-sov-minimum"], max: keySchema["x-sov-maximum"],
        });
        field.value = value === null || value === undefined ? "" : String(value);
        field.addEventListener("input", () => edit(area, key, keySchema, field.value));
    } else if (kind === "secret") {
        return secretInput(area, key, keySchema, label);
    } else {
        field = element("input", { type: "text", "data-key": path, "aria-label": label });
        field.value = value === null || value === undefined ? "" : String(value);
        field.addEventListener("input", () => edit(area, key, keySchema, field.value));
    }
    if (keySchema["x-sov-derived"])
        field.title = keySchema["x-sov-derived"];
    return element("span", { class: "field" }, field, element("span", { class: "refusal", "data-refusal": path }));
}

// The community: an empty password field until Reveal reads it in clear;
// what sovmonctl shows without --show-secrets is the mask, never the value.
function secretInput(area, key, keySchema, label) {
    const path = `${area}.${key}`;
    const field = element("input", {
        type: "password", "data-key": path, "aria-label": label, placeholder: "********", autocomplete: "off",
    });
    const edited = state.edits[area] && key in state.edits[area];
    if (edited)
        field.value = state.edits[area][key];
    field.addEventListener("input", () => edit(area, key, keySchema, field.value));
    const reveal = element("button", { type: "button", class: "reveal", "data-reveal": path }, _("Reveal"));
    reveal.addEventListener("click", async () => {
        if (field.type === "text") {
            field.type = "password";
            reveal.textContent = _("Reveal");
            return;
        }
        if (!(state.edits[area] && key in state.edits[area])) {
            const r = await run(["show", area, "-o", "json", "--show-secrets"]);
            if (r.status !== 0) {
                setStatus(r.err, "error");
                return;
            }
            field.value = JSON.parse(r.out)[area][key];
        }
        field.type = "text";
        reveal.textContent = _("Hide");
    });
    return element("span", { class: "field" }, field, reveal,
                   element("span", { class: "refusal", "data-refusal": path }));
}

function drawKeys(area) {
    const rows = area.description.keys.map(({ key, keySchema }) => {
        const label = keySchema.title || key;
        return element("tr", {}, element("th", { scope: "row" }, element("label", {}, label)),
                       element("td", {}, input(area.name, key, keySchema, label)));
    });
    return element("table", { class: "keys" }, element("tbody", {}, ...rows));
}

function columnTitle(keySchema) {
    return keySchema["x-sov-qualifier"] ? `${keySchema.title} (${keySchema["x-sov-qualifier"]})` : keySchema.title;
}

function drawInstances(area) {
    const { columns, rows } = area.description.instances;
    // The label, and the key's own name, which tells the percent and the
    // free-space form of a threshold apart.
    const head = element("tr", {}, element("th", {}, ""),
                         ...columns.map(c => element("th", { scope: "col" },
                                                     element("span", { class: "label" }, columnTitle(c.keySchema)),
                                                     element("code", {}, c.suffix.slice(1)))));
    const body = rows.map(row => element("tr", { "data-instance": row.name },
        element("th", { scope: "row" }, row.name),
        ...columns.map(c => {
            const key = row.cells[c.suffix];
            return element("td", {}, key ? input(area.name, key, c.keySchema, `${row.name}: ${columnTitle(c.keySchema)}`) : "");
        })));
    return element("table", { class: "instances" }, element("thead", {}, head), element("tbody", {}, ...body));
}

// Each file system's used space against its warning and fatal report
// thresholds, as the settings on the page hold them.
function drawBars(area) {
    const box = element("div", { id: "bars" });
    fillBars(box, area);
    return box;
}

function redrawBars() {
    const box = $("bars");
    const area = state.areas.find(a => a.name === "filesystems");
    if (box && area)
        fillBars(box, area);
}

// The console's label of a level's report threshold ("Fatal", "Warning").
function levelTitle(area, level) {
    const column = area.description.instances.columns.find(c => c.suffix === `.${level}_report_percent`);
    return column ? column.keySchema.title : level;
}

function mib(bytes) {
    return Math.round(bytes / 1048576);
}

function fillBars(box, area) {
    const values = { ...area.values, ...(state.edits.filesystems || {}) };
    const figures = state.facts.filesystems.map(facts => {
        const bar = model.fileSystemBar(facts, values, facts.path);
        const picture = svg("svg", { viewBox: "0 0 100 10", preserveAspectRatio: "none", class: "bar" });
        picture.append(svg("rect", { class: "size", x: 0, y: 0, width: 100, height: 10 }));
        picture.append(svg("rect", { class: "used", x: 0, y: 0, width: bar.used.toFixed(2), height: 10 }));
        for (const mark of bar.marks)
            picture.append(svg("rect", {
                class: `mark ${mark.level}`, "data-threshold": mark.level, "data-at": mark.at.toFixed(2),
                x: Math.max(0, mark.at - 0.4).toFixed(2), y: 0, width: 0.8, height: 10,
            }));
        const unit = bar.mode === "space" ? _("MB free") : "%";
        const legend = bar.marks.length
            ? bar.marks.map(m => `${levelTitle(area, m.level)} ${m.value} ${unit}`).join(", ")
            : _("Not monitored");
        return element("figure", { "data-path": facts.path, "data-mode": bar.mode || "" },
                       picture,
                       element("figcaption", {},
                               element("strong", {}, facts.path), " ",
                               cockpit.format(_("$0 of $1 MiB used ($2 %)"), mib(facts.used_bytes),
                                              mib(facts.size_bytes), bar.used.toFixed(1)),
                               " — ", legend));
    });
    box.replaceChildren(...figures);
}

function clearRefusals() {
    for (const r of document.querySelectorAll("[data-refusal]"))
        r.textContent = "";
    for (const f of document.querySelectorAll("[data-key].refused"))
        f.classList.remove("refused");
}

// Puts a refusal beside the field of a path; false when no field has it.
function placeRefusal(path, text) {
    const where = document.querySelector(`[data-refusal="${CSS.escape(path)}"]`);
    if (!where)
        return false;
    where.textContent = text;
    document.querySelector(`main [data-key="${CSS.escape(path)}"]`).classList.add("refused");
    return true;
}

// Shows a refusal beside each of its fields (the area of the first one
// shown, when it is another); what names no field is answered for the top.
function showRefusals(err) {
    const general = [];
    for (const refusal of model.parseRefusals(err)) {
        let placed = false;
        for (const path of refusal.paths) {
            const area = path.split(".")[0];
            let beside = placeRefusal(path, refusal.text);
            if (!beside && path.includes(".") && area !== state.current &&
                state.areas.some(a => a.name === area && a.values)) {
                show(area);
                beside = placeRefusal(path, refusal.text);
            }
            placed = placed || beside;
        }
        if (!placed)
            general.push(refusal.paths.length ? `${refusal.paths.join(", ")}: ${refusal.text}` : refusal.text);
    }
    return general;
}

function drawReview(outcome, notes) {
    $("review").hidden = false;
    $("diff").tBodies[0].replaceChildren(...outcome.diff.map(d =>
        element("tr", { "data-diff": `${d.area}.${d.key}` },
                element("td", {}, `${d.area}.${d.key}`), element("td", {}, d.old), element("td", {}, d.new))));
    $("outcome").replaceChildren(
        ...outcome.areas.map(a => element("li", { "data-area": a.area, "data-outcome": a.outcome },
                                          `${AREA_TITLES[a.area] || a.area}: ${a.outcome}`)),
        ...notes.map(n => element("li", { class: "note" }, n)));
}

function documentText() {
    return JSON.stringify(model.editsDocument(state.shown, state.edits));
}

async function check() {
    clearRefusals();
    const text = documentText();
    if (text === "{}") {
        setStatus(_("Nothing to change."));
        $("review").hidden = true;
        return;
    }
    setStatus(_("Checking..."));
    const r = await run(["import", "-", "--check", "--diff"], text);
    const notes = showRefusals(r.err);
    if (r.status !== 0) {
        setStatus(notes.length ? notes.join("\n") : _("Refused: nothing is written."), "error");
        $("review").hidden = true;
        return;
    }
    drawReview(model.parseOutcome(r.out), notes);
    state.checked = text;
    $("apply").disabled = false;
    setStatus(_("Checked. Apply writes what is listed."));
}

async function apply() {
    const text = documentText();
    if (state.checked !== text)
        return;
    $("apply").disabled = true;
    setStatus(_("Applying..."));
    const r = await run(["import", "-"], text);
    const notes = showRefusals(r.err);
    const outcome = model.parseOutcome(r.out);
    if (r.status !== 0) {
        drawReview({ areas: outcome.areas, diff: [] }, notes);
        setStatus(notes.length ? notes.join("\n") : r.err, "error");
        return;
    }
    await load();
    drawReview({ areas: outcome.areas, diff: [] }, notes);
    setStatus(_("Applied."), "done");
}

function discard() {
    state.edits = {};
    state.checked = null;
    $("apply").disabled = true;
    $("review").hidden = true;
    setStatus("");
    show(state.current);
}

cockpit.translate();
$("check").addEventListener("click", check);
$("apply").addEventListener("click", apply);
$("reset").addEventListener("click", discard);
load();
