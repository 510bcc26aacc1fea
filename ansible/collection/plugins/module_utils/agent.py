# -*- coding: utf-8 -*-
# What the collection's modules share: where the agent is, running its tools
# and reading their JSON output, and which settings keys are secret as
# `sovmonctl schema` marks them.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import fnmatch
import json
import os
import re

# The agent directory the packages install into; the tools are in its bin/.
AGENT_DIR = "/opt/mirovan/sorvane_hw"
# What stands in a result for a secret value (sovmonctl shows secrets so too).
MASK = "********"
# The front end named in the journal entries of what sovmonctl stores.
TOOL_ENVIRONMENT = {"SOV_TOOL": "ansible"}


def tool(name, agent_dir=AGENT_DIR):
    """The path of one of the agent's programs."""
    return os.path.join(agent_dir, "bin", name)


def run_json(module, args, data=None):
    """Runs a tool that prints one JSON object; (status, object or None,
    stdout, stderr). Text given as data goes to its standard input, so that
    a secret in it never lands in a file or on a command line."""
    if data is None:
        rc, out, err = module.run_command(args, environ_update=TOOL_ENVIRONMENT)
    else:
        rc, out, err = module.run_command(args, data=data, binary_data=True, environ_update=TOOL_ENVIRONMENT)
    try:
        document = json.loads(out)
    except ValueError:
        document = None
    return rc, document if isinstance(document, dict) else None, out, err


def schema_of(module, sovmonctl):
    """`sovmonctl schema`, the documents' JSON Schema, or None when it cannot
    be had (the program missing, or it printed no schema)."""
    try:
        rc, schema, _, _ = run_json(module, [sovmonctl, "schema"])
    except (OSError, ValueError):
        return None
    return schema if rc == 0 else None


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


class Secrets(object):
    """Which keys are secret, as sovmonctl's schema marks them (writeOnly,
    x-sov-secret). Without a schema every text counts as one: a value is
    never shown because the schema could not be read."""

    def __init__(self, schema):
        self.schema = schema

    def __call__(self, area, key, value=""):
        if self.schema is None:
            return isinstance(value, str)
        return any(s.get("writeOnly") or s.get("x-sov-secret") for s in key_schemas(self.schema, area, key))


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


def leaves(value):
    """Every text and number in a document, as Ansible lists the values of
    an option marked no_log."""
    if isinstance(value, dict):
        return set().union(*[leaves(v) for v in value.values()])
    if isinstance(value, (list, tuple)):
        return set().union(*[leaves(v) for v in value])
    if value is None or isinstance(value, bool) or value == "":
        return set()
    return {str(value)}


def hide_only_secrets(module, is_secret, settings):
    """A settings option marked no_log keeps the whole document out of the
    invocation's log line; in results every one of its values would be
    masked, down to a 30 inside another text. Only the secret ones stay
    masked from here on."""
    module.no_log_values.difference_update(leaves(settings))
    module.no_log_values.update(secrets(is_secret, settings))
