// The page as an administrator meets it in the web console, in headless
// chromium: values, check and apply, refusals, languages, the community and
// the file-system bars. Run by in_sandbox.sh against a sandboxed tree.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { after, before, test } from "node:test";

const { chromium } = createRequire(`${process.env.NODE_PATH}/`)("playwright-core");
const ctl = process.env.SOV_CTL;
const base = `http://127.0.0.1:${process.env.SOV_PORT}`;
const pageUrl = `${base}/cockpit/@localhost/sorvane-hw/index.html`;
const secret = "sov-Comm-8251";
const wait = { timeout: 20000 };

function sovmonctl(args, { input, lang = "C" } = {}) {
    return execFileSync(ctl, args, {
        input, env: { ...process.env, LANG: lang, LC_ALL: "" }, encoding: "utf8", stdio: ["pipe", "pipe", "pipe"],
    });
}
const shown = area => JSON.parse(sovmonctl(["show", area, "-o", "json"]))[area];

// What a run may change: every file of the tree but its log and run state.
function treeHash() {
    return execFileSync("bash", ["-c",
        'cd "$1" && find . \\( -path ./log -o -path ./run \\) -prune -o -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum',
        "-", process.env.SOV_AGENT], { encoding: "utf8" });
}

let browser;
before(async () => {
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync"];
    browser = await chromium.launch({ executablePath: process.env.SOV_CHROMIUM, args });
});
after(async () => {
    await browser?.close();
});

// A fresh page in a language; waits until every area is listed.
async function open(locale = "en-US") {
    const context = await browser.newContext({ locale, viewport: { width: 1280, height: 900 } });
    await context.addCookies([{ name: "CockpitLang", value: locale.toLowerCase(), url: base }]);
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", e => errors.push(String(e)));
    await page.goto(pageUrl);
    await page.waitForSelector("#areas button", wait);
    await page.waitForSelector("main#area h2", wait);
    page.errors = errors;
    return page;
}

async function area(page, name) {
    await page.click(`#areas button[data-area="${name}"]`);
    await page.waitForSelector(`main#area[data-area="${name}"] h2`, wait);
}

// Every input of the shown area: {key: {type, value, checked}}.
const inputs = page => page.$$eval("main [data-key]", fields => Object.fromEntries(fields.map(f =>
    [f.dataset.key, { type: f.type, value: f.value, checked: f.checked }])));

test("the menu entry is under the host's tools", async () => {
    const page = await open();
    const manifests = await page.evaluate(async url => (await fetch(url)).json(),
        `${base}/cockpit/@localhost/manifests.json`);
    assert.equal(manifests["sorvane-hw"].tools.index.label, "Monitoring settings");
    await page.context().close();
});

test("every area's values are the ones sovmonctl shows, one input per key", async () => {
    const page = await open();
    const names = await page.$$eval("#areas button", bs => bs.map(b => b.dataset.area));
    const schema = JSON.parse(sovmonctl(["schema"]));
    assert.deepEqual(names, Object.keys(schema.properties));
    for (const name of names) {
        await area(page, name);
        await page.screenshot({ path: `${process.env.SOV_SHOTS}/${name}.png`, fullPage: true });
        const values = shown(name);
        const fields = await inputs(page);
        assert.deepEqual(Object.keys(fields).map(k => k.slice(name.length + 1)).sort(), Object.keys(values).sort(), name);
        for (const [key, value] of Object.entries(values)) {
            const f = fields[`${name}.${key}`];
            if (f.type === "checkbox")
                assert.equal(f.checked, value, `${name}.${key}`);
            else if (f.type === "password")
                assert.equal(f.value, "", `${name}.${key} shows nothing until revealed`);
            else
                assert.equal(f.value, value === null ? "" : String(value), `${name}.${key}`);
        }
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test("a CPU threshold changed shows its diff, writes nothing until Apply, then is stored", async () => {
    const page = await open();
    await area(page, "cpu");
    const before = treeHash();
    const old = shown("cpu")["total.fatal_report"];
    assert.equal(old, 90);
    await page.fill('[data-key="cpu.total.fatal_report"]', "95");
    await page.click("#check");
    await page.waitForSelector('#diff tr[data-diff="cpu.total.fatal_report"]', wait);
    assert.deepEqual(await page.$$eval("#diff tbody tr", rows => rows.map(r => [...r.cells].map(c => c.textContent))),
        [["cpu.total.fatal_report", "90", "95"]]);
    assert.equal(await page.textContent('#outcome li[data-area="cpu"]'), "CPU: would change");
    assert.equal(treeHash(), before, "the check wrote");
    await page.click("#apply");
    await page.waitForSelector('#outcome li[data-area="cpu"][data-outcome="changed"]', wait);
    assert.equal(shown("cpu")["total.fatal_report"], 95);
    assert.equal(await page.inputValue('[data-key="cpu.total.fatal_report"]'), "95");
    assert.deepEqual(page.errors, []);
    await page.context().close();
});

test("a refused value shows the console's text beside each field and writes nothing", async () => {
    const cases = [
        { edits: { "cpu.total.warning_report": "101" }, lang: "en-US" },
        { edits: { "cpu.total.fatal_report": "50", "cpu.total.warning_report": "60" }, lang: "en-US" },
        { edits: { "cpu.total.fatal_reset": "-1" }, lang: "ja-JP" },
        { edits: { "lan.retry": "5" }, lang: "en-US" },
        // An edit kept while another area is open, refused there: the page
        // goes back to its field.
        { edits: { "cpu.total.warning_report": "101", "lan.interval": "30" }, lang: "en-US" },
    ];
    for (const c of cases) {
        // sovmonctl's own answer to the same document, in the same language.
        const document = {};
        for (const [path, value] of Object.entries(c.edits)) {
            const [a, ...key] = path.split(".");
            (document[a] ||= {})[key.join(".")] = Number(value);
        }
        let expected = "";
        try {
            sovmonctl(["import", "-", "--check"], {
                input: JSON.stringify(document), lang: c.lang === "ja-JP" ? "ja_JP.UTF-8" : "C",
            });
        } catch (e) {
            expected = e.stderr.trim();
        }
        const m = /^sovmonctl: ([^:]+): (.+)$/.exec(expected);
        assert.ok(m, `sovmonctl refuses ${JSON.stringify(document)}: ${expected}`);
        const before = treeHash();
        const page = await open(c.lang);
        for (const [path, value] of Object.entries(c.edits)) {
            await area(page, path.split(".")[0]);
            await page.fill(`[data-key="${path}"]`, value);
        }
        await page.click("#check");
        for (const path of m[1].split(", ")) {
            await page.waitForSelector(`[data-refusal="${path}"]:not(:empty)`, wait);
            assert.equal(await page.textContent(`[data-refusal="${path}"]`), m[2], path);
        }
        assert.equal(await page.isDisabled("#apply"), true);
        assert.equal(treeHash(), before, `${JSON.stringify(c.edits)} wrote`);
        await page.context().close();
    }
});

test("labels are the console's Japanese ones under a Japanese language", async () => {
    const schema = JSON.parse(sovmonctl(["schema"], { lang: "ja_JP.UTF-8" }));
    const page = await open("ja-JP");
    await area(page, "lan");
    const labels = await page.$$eval("main table.keys th", ths => ths.map(t => t.textContent));
    assert.deepEqual(labels, Object.values(schema.properties.lan.properties).map(p => p.title));
    assert.match(labels.join(""), /[\u3040-\u30ff\u4e00-\u9fff]/u);
    assert.equal(await page.textContent('#areas button[data-area="filesystems"]'), "ファイルシステム");
    assert.equal(await page.textContent("#check"), "確認");
    await area(page, "cpu");
    const head = await page.$$eval("main table.instances thead th .label", ths => ths.map(t => t.textContent));
    const sov = schema.properties.cpu.patternProperties["^(total|cpu[1-9][0-9]*)\\.fatal_report$"];
    assert.ok(head.includes(`${sov.title} (${sov["x-sov-qualifier"]})`), head.join(" | "));
    await page.context().close();
});

test("the community is in no part of the page until revealed", async () => {
    const page = await open();
    const everything = () => page.evaluate(() => document.documentElement.outerHTML + document.body.innerText +
        [...document.querySelectorAll("input, select")].map(f => f.value).join("\n"));
    for (const name of ["general", "cpu", "general"]) {
        await area(page, name);
        assert.ok(!(await everything()).includes(secret), `the community shows in ${name}`);
    }
    await page.click('[data-reveal="general.snmp.community"]');
    await page.waitForFunction(() => document.querySelector('[data-key="general.snmp.community"]').type === "text", null, wait);
    assert.equal(await page.inputValue('[data-key="general.snmp.community"]'), secret);
    await page.context().close();
});

test("each file system's bar is drawn with its used space and stored thresholds", async () => {
    // /srv: 200 of 512 MiB used, percent thresholds 90 and 80. /srv/b: 300 of
    // 1024 MiB used, S = 10 units of 100 MiB, free-space thresholds 200 and
    // 400 MB stand at (1000 - 200) / 10 = 80 and 60 percent used.
    const cases = [
        { path: "/srv", mode: "percent", used: 100 * 200 / 512, fatal: 90, warning: 80 },
        { path: "/srv/b", mode: "space", used: 100 * 300 / 1024, fatal: 80, warning: 60 },
    ];
    const page = await open();
    await area(page, "filesystems");
    for (const c of cases) {
        const figure = `#bars figure[data-path="${c.path}"]`;
        await page.waitForSelector(figure, wait);
        assert.equal(await page.getAttribute(figure, "data-mode"), c.mode);
        const used = Number(await page.getAttribute(`${figure} rect.used`, "width"));
        assert.ok(Math.abs(used - c.used) < 0.5, `${c.path} used ${used}, not ${c.used}`);
        for (const level of ["fatal", "warning"])
            assert.equal(Number(await page.getAttribute(`${figure} [data-threshold="${level}"]`, "data-at")), c[level],
                `${c.path} ${level}`);
    }
    await page.screenshot({ path: `${process.env.SOV_SHOTS}/filesystems-bars.png`, fullPage: true });
    await page.context().close();
});
