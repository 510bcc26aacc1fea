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
  - Reads the current settings of the areas given in I(settings) with
    C(sovmonctl show -o json --show-secrets) (the export's shape), compares
    the keys given with them and applies the keys that differ with
    C(sovmonctl import) of a temporary file (mode 0600, removed afterwards).
    An area that is not given is not read, so one the agent cannot read (the
    C(raid) area before the RAID monitor is set up) fails only a task that
    manages it.
  - Only the keys given are managed; every other setting keeps its value.
  - A value the agent's rules refuse fails the task with sovmonctl's message,
    and nothing is written.
  - The SNMP community (C(general) / C(snmp.community)) is never shown: it is
    masked in the diff and removed from every result and log line.
options:
  settings:
    description:
      - The settings to manage, in the shape of C(sovmonctl export)
        C({area: {key: value}}); keys are relative to their area
        (C(cpu) / C(total.fatal_report), C(filesystems) / C(/var.mode)).
      - Values as in the export, typed: numbers, C(true)/C(false), choice
        words and texts as strings, C(null) for an entry without a number.
    type: dict
    required: true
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
    details: Before and after of the managed keys; the community shows as C(********).
author:
  - SORVANE tools maintainers
"""

EXAMPLES = r"""
- name: CPU sampling and the SNMP community
  sorvane_monitoring:
    settings:
      cpu:
        sampling: 60
        total.fatal_report: true
      general:
        snmp.community: "{{ vault_snmp_community }}"

- name: Apply a whole export made on a reference server
  sorvane_monitoring:
    settings: "{{ lookup('file', 'reference.json') | from_json }}"
"""

RETURN = r"""
changed_keys:
  description: The managed keys whose values differed, as C(area.key).
  returned: always
  type: list
  elements: str
  sample: ["cpu.sampling"]
areas:
  description: sovmonctl's verdict per area that was imported ("changed", "would change", "unchanged").
  returned: always
  type: dict
  sample: {"cpu": "changed"}
"""

import json
import os
import re
import subprocess
import tempfile

from ansible.module_utils.basic import AnsibleModule

MASK = "********"


def schema_of(sovmonctl):
    """sovmonctl's schema of the documents, or None when it cannot be had."""
    try:
        out = subprocess.run([sovmonctl, "schema"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             stdin=subprocess.DEVNULL, timeout=60, check=True).stdout
        schema = json.loads(out)
    except (OSError, ValueError, subprocess.SubprocessError):
        return None
    return schema if isinstance(schema, dict) else None


class Secrets(object):
    """Which keys are secret, as sovmonctl's schema (made from the settings'
    key tables) marks them. Without a schema every text counts as one: a
    value is never shown because the schema could not be read."""

    def __init__(self, schema):
        self.exact = None
        self.patterns = []
        if schema is None:
            return
        self.exact = set()
        for area, area_schema in schema.get("properties", {}).items():
            for key, key_schema in area_schema.get("properties", {}).items():
                if key_schema.get("writeOnly"):
                    self.exact.add((area, key))
            for pattern, key_schema in area_schema.get("patternProperties", {}).items():
                if key_schema.get("writeOnly"):
                    self.patterns.append((area, re.compile(pattern)))

    def __call__(self, area, key, value=""):
        if self.exact is None:
            return isinstance(value, str)
        return (area, key) in self.exact or any(a == area and p.search(key) for a, p in self.patterns)


def secrets(is_secret, settings):
    """The secret values among the settings, as the strings Ansible masks."""
    found = set()
    for area, keys in (settings or {}).items():
        if not isinstance(keys, dict):
            continue
        for key, value in keys.items():
            if is_secret(area, key, value) and value not in (None, ""):
                found.add(str(value))
    return found


def same(a, b):
    """Equal as JSON values: True is not 1, and 1 is not "1"."""
    return json.dumps(a, sort_keys=True) == json.dumps(b, sort_keys=True)


def difference(current, wanted):
    """The wanted keys whose values differ from the current ones, {area: {key: value}}."""
    out = {}
    for area, keys in wanted.items():
        have = current.get(area, {})
        for key, value in keys.items():
            if key not in have or not same(have[key], value):
                out.setdefault(area, {})[key] = value
    return out


def merged(document, changes):
    """document with changes applied on top."""
    out = dict((area, dict(keys)) for area, keys in document.items())
    for area, keys in changes.items():
        out.setdefault(area, {}).update(keys)
    return out


def view(is_secret, document, wanted, other=None):
    """The managed keys as document holds them, the secrets masked; a secret
    that differs from the one in other is marked so, for the diff to show."""
    out = {}
    for area, keys in wanted.items():
        have = document.get(area, {})
        shown = out.setdefault(area, {})
        for key in keys:
            value = have.get(key)
            if is_secret(area, key, value) and value is not None:
                changed = other is not None and not same(value, other.get(area, {}).get(key))
                value = MASK + " (changed)" if changed else MASK
            shown[key] = value
    return out


def verdicts(stdout):
    """sovmonctl import's "<area>: <verdict>" lines as {area: verdict}."""
    out = {}
    for line in stdout.splitlines():
        if line.startswith(" ") or ": " not in line:
            continue
        area, _, verdict = line.partition(": ")
        out[area] = verdict.strip()
    return out


class MonitoringModule(AnsibleModule):
    # The invocation is logged on the target before the module runs: the
    # community has to be a masked value by then, though it sits inside a dict.
    def _log_invocation(self):
        self.is_secret = Secrets(schema_of(self.params.get("sovmonctl") or "sovmonctl"))
        self.no_log_values.update(secrets(self.is_secret, self.params.get("settings")))
        super(MonitoringModule, self)._log_invocation()


def validate(module, settings):
    for area, keys in settings.items():
        if not isinstance(keys, dict):
            module.fail_json(msg="settings.%s must be a dict of key: value" % area)
        for key, value in keys.items():
            if isinstance(value, (dict, list)):
                module.fail_json(msg="settings.%s.%s must be a number, true/false, a text or null" % (area, key))


def run(module, args):
    rc, out, err = module.run_command([module.params["sovmonctl"]] + args)
    if rc != 0:
        # Only the messages: what an export printed may hold the community.
        text = err.strip() or "sovmonctl %s ended with status %d" % (args[0], rc)
        module.fail_json(msg=text, rc=rc)
    return out


def current(module, areas):
    """The settings of the areas, in the shape of an export (the community in
    clear); only these areas are read."""
    out = run(module, ["show", "-o", "json", "--show-secrets"] + sorted(areas))
    try:
        document = json.loads(out)
    except ValueError as e:
        module.fail_json(msg="sovmonctl show printed no JSON document: %s" % e)
    if not isinstance(document, dict):
        module.fail_json(msg="sovmonctl show printed no JSON object")
    return document


def apply(module, changes):
    # Only the keys that differ go to sovmonctl; the file holds the community
    # in clear, so it is the owner's alone and never outlives the run.
    fd, path = tempfile.mkstemp(prefix="sorvane_monitoring.", suffix=".json", dir=module.tmpdir)
    try:
        with os.fdopen(fd, "w") as f:
            json.dump(changes, f)
        args = ["import", path]
        if module.check_mode:
            args.append("--check")
        return verdicts(run(module, args))
    finally:
        os.unlink(path)


def main():
    module = MonitoringModule(
        argument_spec=dict(
            settings=dict(type="dict", required=True),
            sovmonctl=dict(type="path", default="/opt/mirovan/sorvane_hw/bin/sovmonctl"),
        ),
        supports_check_mode=True,
    )
    wanted = module.params["settings"]
    validate(module, wanted)

    if not wanted:
        module.exit_json(changed=False, areas={}, changed_keys=[])
    before = current(module, wanted)
    changes = difference(before, wanted)
    result = dict(changed=False, areas={}, changed_keys=[])
    after = before
    if changes:
        result["changed_keys"] = ["%s.%s" % (a, k) for a in changes for k in changes[a]]
        result["areas"] = apply(module, changes)
        result["changed"] = any(v in ("changed", "would change") for v in result["areas"].values())
        if module.check_mode:
            # An area sovmonctl would leave unchanged stays as it is.
            after = merged(before, dict((a, k) for a, k in changes.items()
                                        if result["areas"].get(a) != "unchanged"))
        elif result["changed"]:
            after = current(module, wanted)
        # The console's model decides what a value changes (a community of a
        # disabled SNMP service, say, is not stored): say which keys stay.
        kept = difference(after, changes)
        if kept:
            module.warn("sovmonctl left these keys as they were: %s"
                        % ", ".join("%s.%s" % (a, k) for a in kept for k in kept[a]))
    if module._diff:
        result["diff"] = dict(before=view(module.is_secret, before, wanted),
                              after=view(module.is_secret, after, wanted, before))
    module.exit_json(**result)


if __name__ == "__main__":
    main()
