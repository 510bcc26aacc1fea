#!/usr/bin/python
# -*- coding: utf-8 -*-
# Monitoring settings of the SORVANE HostWarden agent through sovmonctl, so
# that a playbook and the console can never disagree about what a value means
# or whether it is allowed.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: monitoring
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
  - "The SNMP community (C(general) / C(snmp.community)), and any key
    C(sovmonctl schema) marks secret, is never shown: I(settings) is left out
    of the module's log line, and a secret shows as C(********) in the diff
    and in every result."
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
- name: CPU sampling and thresholds, every processor row monitored
  sorvane.hw.monitoring:
    settings:
      cpu:
        sampling: 60
        total.fatal_report: 90
        cpu*.monitor: true

- name: SNMP traps with the community kept in a vault
  sorvane.hw.monitoring:
    settings:
      general:
        snmp.enable: true
        snmp.community: "{{ vault_snmp_community }}"

- name: Every storage device watched for recovered errors too (a device's rows are edited beside a 3.8 agent)
  sorvane.hw.monitoring:
    settings:
      storage:
        interval: 120
        devices.*.recovered.monitor: true

- name: A reference server's export; what this server lacks is skipped
  sorvane.hw.monitoring:
    settings: "{{ lookup('ansible.builtin.file', 'ref.json') | from_json }}"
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

import json
import re

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.sorvane.hw.plugins.module_utils import agent

TRUE = ("true", "yes", "on", "y", "t", "1")
FALSE = ("false", "no", "off", "n", "f", "0")
INTEGER = re.compile(r"^[+-]?[0-9]+$")
NUMBER = re.compile(r"^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$")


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
            out[key] = converted(value, kinds(agent.key_schemas(schema, area, key)))
    return document, problems


def outcome(report, is_secret):
    """The module's result from sovmonctl import -o json's report; a secret
    key's old and new value show masked in the diff."""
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
        old, new = change.get("old"), change.get("new")
        if is_secret(area, key, old) or is_secret(area, key, new):
            old, new = agent.MASK, agent.MASK
        before.setdefault(area, {})[key] = old
        after.setdefault(area, {})[key] = new
    return result, dict(before=before, after=after)


def refusals(report):
    """The report's errors as one message."""
    return "; ".join("%s: %s" % (e.get("key"), e.get("message")) if e.get("key") else str(e.get("message"))
                     for e in report.get("errors") or [])


def main():
    module = AnsibleModule(
        argument_spec=dict(
            # no_log: the document is left out of the invocation's log line,
            # which is written before the schema tells which keys are secret.
            settings=dict(type="dict", required=True, no_log=True),
            absent=dict(type="str", choices=["fail", "skip"], default="fail"),
            sovmonctl=dict(type="path", default=agent.tool("sovmonctl")),
        ),
        supports_check_mode=True,
    )
    sovmonctl = module.params["sovmonctl"]
    schema = agent.schema_of(module, sovmonctl)
    is_secret = agent.Secrets(schema)
    agent.hide_only_secrets(module, is_secret, module.params["settings"])
    document, problems = convert(schema, module.params["settings"])
    if problems:
        module.fail_json(msg="; ".join(problems))
    if not document:
        module.exit_json(changed=False, areas={}, changed_keys=[], skipped_keys=[])

    args = [sovmonctl, "import", "-", "-o", "json"]
    if module.check_mode:
        args.append("--check")
    if module.params["absent"] == "skip":
        args.append("--skip-absent")
    rc, report, _, err = agent.run_json(module, args, data=json.dumps(document))
    if report is None:
        module.fail_json(msg=err.strip() or "sovmonctl import printed no JSON report (status %d)" % rc, rc=rc)
    result, diff = outcome(report, is_secret)
    if rc != 0 or report.get("errors"):
        module.fail_json(msg=refusals(report) or err.strip() or "sovmonctl import ended with status %d" % rc,
                         rc=rc, **result)
    if module._diff:
        result["diff"] = diff
    module.exit_json(**result)


if __name__ == "__main__":
    main()
