#!/usr/bin/python
# -*- coding: utf-8 -*-
# Monitoring settings of the SORVANE HostWarden agent through sovmonctl, so
# that a playbook and the console can never disagree about what a value means
# or whether it is allowed.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: sorvane_monitoring
short_description: Manage the monitoring settings of the SORVANE HostWarden agent
description:
  - "Applies the keys given in I(settings) with C(sovmonctl import - -o json)
    (the document on standard input) and reports sovmonctl's verdict per area,
    the keys it changed, the keys it skipped and the values it refused."
  - "Only the keys given are managed; every other setting keeps its value. A
    key may be a pattern of instance keys, as sovmonctl takes it
    (C(cpu*.monitor) in the C(cpu) area)."
  - "A value that arrives as a text (from a template) is converted to the
    kind sovmonctl's schema (C(sovmonctl schema)) gives its key: a number,
    true or false, or null."
  - "A value the agent's rules refuse fails the task with sovmonctl's
    message, and nothing is written."
  - "The SNMP community (C(general) / C(snmp.community)) is never shown; it
    is masked in the diff and in every result and log line."
options:
  settings:
    description:
      - "The settings to manage, in the shape of C(sovmonctl export), a
        mapping of areas to mappings of keys to values. Keys are relative to
        their area (C(cpu) / C(total.fatal_report), C(filesystems) /
        C(/var.mode))."
      - "Values as in the export: numbers, true or false, choice words and
        texts as strings, null for an entry without a number."
    type: dict
    required: true
  absent:
    description:
      - "What a key or area this server does not have (a CPU, a disk, the
        RAID monitor not set up) does: C(fail) fails the task, C(skip) passes
        over it (C(sovmonctl import --skip-absent)) and names it in
        I(skipped_keys)."
    type: str
    choices: [fail, skip]
    default: fail
  sovmonctl:
    description: Path of the sovmonctl program.
    type: path
    default: /opt/mirovan/sorvane_hw/bin/sovmonctl
attributes:
  check_mode:
    support: full
    details: Runs C(sovmonctl import --check), so a refused value fails here too.
  diff_mode:
    support: full
    details: Old and new value of every changed key; the community shows masked.
author:
  - SORVANE tools maintainers
"""

EXAMPLES = r"""
- name: CPU sampling and thresholds
  sorvane_monitoring:
    settings:
      cpu:
        sampling: 60
        total.fatal_report: 90
        cpu*.monitor: true

- name: A reference server's export; what this server lacks is skipped
  sorvane_monitoring:
    settings: "{{ lookup('file', 'ref.json') | from_json }}"
    absent: skip
"""

RETURN = r"""
changed_keys:
  description: The keys sovmonctl changed (or would change in check mode), as C(area.key).
  returned: always
  type: list
  elements: str
  sample: ["cpu.sampling"]
areas:
  description: sovmonctl's verdict per area ("changed", "would change", "unchanged").
  returned: always
  type: dict
  sample: {"cpu": "changed"}
skipped_keys:
  description: The keys or areas passed over because this server does not have them, with the reason.
  returned: always
  type: list
  elements: dict
  sample: [{"key": "raid", "reason": "the RAID monitor is not set up on this server"}]
"""

import fnmatch
import json
import re
import subprocess

from ansible.module_utils.basic import AnsibleModule

MASK = "********"
TRUE = ("true", "yes", "on", "y", "t", "1")
FALSE = ("false", "no", "off", "n", "f", "0")
INTEGER = re.compile(r"^[+-]?[0-9]+$")
NUMBER = re.compile(r"^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$")


def schema_of(sovmonctl):
    """sovmonctl's schema of the documents, or None when it cannot be had."""
    try:
        out = subprocess.run([sovmonctl, "schema"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             stdin=subprocess.DEVNULL, timeout=60, check=True).stdout
        schema = json.loads(out)
    except (OSError, ValueError, subprocess.SubprocessError):
        return None
    return schema if isinstance(schema, dict) else None


def key_schemas(schema, area, key):
    """The schemas of the keys that area.key names: one for a key, those of
    every key a pattern (cpu*.monitor) may name."""
    area_schema = (schema or {}).get("properties", {}).get(area)
    if not isinstance(area_schema, dict):
        return []
    exact = area_schema.get("properties", {})
    patterns = area_schema.get("patternProperties", {})
    if not any(c in key for c in "*?["):
        if key in exact:
            return [exact[key]]
        return [s for p, s in patterns.items() if re.search(p, key)]
    # An instance pattern: the exact keys it matches, and the per-instance
    # keys one of its instances (its wildcards taken as a number or a word)
    # would match.
    found = [s for name, s in exact.items() if fnmatch.fnmatchcase(name, key)]
    samples = [re.sub(r"\[[^]]*\]|[*?]", w, key) for w in ("1", "total", "x")]
    found += [s for p, s in patterns.items() if any(re.search(p, sample) for sample in samples)]
    return found


def kinds(schemas):
    """The JSON types the schemas agree on, or None when they do not."""
    out = None
    for s in schemas:
        t = s.get("type")
        t = frozenset(t if isinstance(t, list) else [t]) if t else None
        if out is not None and t != out:
            return None
        out = t
    return out


def converted(value, types):
    """value as the kind its key takes, converted from a template's text as
    Ansible converts an option by its type; a value that does not convert is
    left for sovmonctl to refuse with its own message."""
    if not types:
        return value
    if isinstance(value, str) and "string" not in types:
        text = value.strip()
        if "boolean" in types and text.lower() in TRUE + FALSE:
            return text.lower() in TRUE
        if "integer" in types and INTEGER.match(text):
            return int(text)
        if "number" in types and NUMBER.match(text):
            number = float(text)
            return int(number) if number.is_integer() and INTEGER.match(text) else number
        if "null" in types and text.lower() in ("", "null", "none"):
            return None
    elif isinstance(value, bool):
        pass
    elif isinstance(value, (int, float)) and "string" in types and not types & {"integer", "number"}:
        return str(value)
    elif isinstance(value, int) and types == {"boolean"} and value in (0, 1):
        return bool(value)
    return value


def convert(schema, settings):
    """settings with each value converted by its key's kind; (document, problems)."""
    document, problems = {}, []
    for area, keys in settings.items():
        if not isinstance(keys, dict):
            problems.append("settings.%s must be a dict of key: value" % area)
            continue
        out = document.setdefault(area, {})
        for key, value in keys.items():
            if isinstance(value, (dict, list)):
                problems.append("settings.%s.%s must be a number, true/false, a text or null" % (area, key))
                continue
            out[key] = converted(value, kinds(key_schemas(schema, area, key)))
    return document, problems


class Secrets(object):
    """Which keys are secret, as sovmonctl's schema (made from the settings'
    key tables) marks them. Without a schema every text counts as one: a
    value is never shown because the schema could not be read."""

    def __init__(self, schema):
        self.schema = schema

    def __call__(self, area, key, value=""):
        if self.schema is None:
            return isinstance(value, str)
        return any(s.get("writeOnly") for s in key_schemas(self.schema, area, key))


def secrets(is_secret, settings):
    """The secret values among the settings, as the strings Ansible masks."""
    found = set()
    for area, keys in (settings or {}).items():
        if not isinstance(keys, dict):
            continue
        for key, value in keys.items():
            if is_secret(area, key, value) and value not in (None, "") and value != MASK:
                found.add(str(value))
    return found


def outcome(report):
    """The module's result from sovmonctl import -o json's report."""
    areas = report.get("areas") or {}
    changes = report.get("changes") or {}
    result = dict(
        changed=any(v in ("changed", "would change") for v in areas.values()),
        areas=areas,
        changed_keys=sorted(changes),
        skipped_keys=[dict(key=s.get("key"), reason=s.get("reason")) for s in report.get("skipped") or []],
    )
    before, after = {}, {}
    for path, change in changes.items():
        area, _, key = path.partition(".")
        before.setdefault(area, {})[key] = change.get("old")
        after.setdefault(area, {})[key] = change.get("new")
    return result, dict(before=before, after=after)


def refusals(report):
    """The report's errors as one message."""
    return "; ".join("%s: %s" % (e.get("key"), e.get("message")) if e.get("key") else str(e.get("message"))
                     for e in report.get("errors") or [])


class MonitoringModule(AnsibleModule):
    # The invocation is logged on the target before the module runs: the
    # community has to be a masked value by then, though it sits inside a dict.
    def _log_invocation(self):
        self.schema = schema_of(self.params.get("sovmonctl") or "sovmonctl")
        self.is_secret = Secrets(self.schema)
        self.no_log_values.update(secrets(self.is_secret, self.params.get("settings")))
        super(MonitoringModule, self)._log_invocation()


def main():
    module = MonitoringModule(
        argument_spec=dict(
            settings=dict(type="dict", required=True),
            absent=dict(type="str", choices=["fail", "skip"], default="fail"),
            sovmonctl=dict(type="path", default="/opt/mirovan/sorvane_hw/bin/sovmonctl"),
        ),
        supports_check_mode=True,
    )
    document, problems = convert(module.schema, module.params["settings"])
    if problems:
        module.fail_json(msg="; ".join(problems))
    if not document:
        module.exit_json(changed=False, areas={}, changed_keys=[], skipped_keys=[])

    args = [module.params["sovmonctl"], "import", "-", "-o", "json"]
    if module.check_mode:
        args.append("--check")
    if module.params["absent"] == "skip":
        args.append("--skip-absent")
    # The document goes on standard input: the community never lands in a file.
    # SOV_TOOL names this front end in the journal entries of what is stored.
    rc, out, err = module.run_command(args, data=json.dumps(document), binary_data=True,
                                      environ_update={"SOV_TOOL": "ansible"})
    try:
        report = json.loads(out)
        if not isinstance(report, dict):
            raise ValueError("not an object")
    except ValueError:
        module.fail_json(msg=err.strip() or "sovmonctl import printed no JSON report (status %d)" % rc, rc=rc)
    result, diff = outcome(report)
    if rc != 0 or report.get("errors"):
        module.fail_json(msg=refusals(report) or err.strip() or "sovmonctl import ended with status %d" % rc,
                         rc=rc, **result)
    if module._diff:
        result["diff"] = diff
    module.exit_json(**result)


if __name__ == "__main__":
    main()
