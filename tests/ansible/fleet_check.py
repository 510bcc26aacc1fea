#!/usr/bin/python3
# fleet_test.sh's read-back: what every server holds after a run, from the
# files `sovmonctl show -o json` and `sovmonctl export` wrote for it, against
# what the inventory declares for it (or, after the reference copy, what the
# reference server exported).
#   fleet_check.py <run> <work dir> <inventory dir> <reference> <community> <server>...
# run: first (the declared values), lacking (s3 failed, the others took the
# run's document), copy (the reference's values on the others).
import fnmatch
import json
import sys

import yaml

run, work, inventory, reference, community = sys.argv[1:6]
servers = {}
for line in sys.argv[6:]:
    name, version, cpus, devices, mounts, raid = line.split("|")
    servers[name] = dict(version=version, cpus=int(cpus), devices=devices.split(), mounts=mounts.split(),
                         raid=raid == "true")
problems = []


def load(path):
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f) or {}


def combine(a, b):
    out = dict(a)
    for k, v in b.items():
        out[k] = combine(out[k], v) if isinstance(v, dict) and isinstance(out.get(k), dict) else v
    return out


def read(name, what):
    return load("%s/%s.%s.%s.json" % (work, run, name, what))


group = load(inventory + "/group_vars/fleet.yml")
document = json.loads(json.dumps(group["fleet_document"]).replace("{{ fleet_community }}", community))


def declared(name):
    """The document the inventory gives the server."""
    local = load(inventory + "/host_vars/%s.yml" % name).get("fleet_local")
    if local is None and servers[name]["version"] == "3.8":
        local = load(inventory + "/group_vars/agent38.yml")["fleet_local"]
    return combine(document, local or {})


def instances(name, key):
    """How many keys of the server a key of the document names."""
    if key.startswith("cpu*."):
        return servers[name]["cpus"]
    if key.startswith("devices.*."):
        return len(servers[name]["devices"])
    if key.startswith("/*."):
        return len(servers[name]["mounts"])
    return 1


def holds(name, wanted):
    """Every key (or every key a pattern names) of wanted has its value on
    the server, as many as its hardware has."""
    shown, exported = read(name, "show"), read(name, "export")
    for area, keys in wanted.items():
        for key, value in keys.items():
            found = fnmatch.filter(shown.get(area, {}), key)
            if len(found) != instances(name, key):
                problems.append("%s: %s.%s names %d keys, not %d" % (name, area, key, len(found), instances(name, key)))
            for k in found:
                # show masks the community; export holds it.
                got = exported[area][k] if shown[area][k] == "********" else shown[area][k]
                if got != value:
                    problems.append("%s: %s.%s is %r, not %r" % (name, area, k, got, value))
    if ("raid" in shown) != servers[name]["raid"]:
        problems.append("%s: the RAID monitor is %s" % (name, "set up" if "raid" in shown else "not set up"))
    if shown["general"]["snmp.community"] != "********":
        problems.append("%s: show does not mask the community" % name)


def copied(name, ref):
    """Every key of the reference's export the server has holds the
    reference's value; the server's own processor rows are among them."""
    exported = read(name, "export")
    compared = set()
    for area, keys in ref.items():
        for key, value in keys.items():
            if key in exported.get(area, {}):
                compared.add("%s.%s" % (area, key))
                if exported[area][key] != value:
                    problems.append("%s: %s.%s is %r, not the reference's %r" % (name, area, key, exported[area][key], value))
    rows = {"cpu.cpu%d.warning_report" % n for n in range(1, servers[name]["cpus"] + 1)}
    for key in sorted(rows - compared):
        problems.append("%s: %s was not compared: the reference's export does not reach it" % (name, key))
    if exported["cpu"]["sampling"] != 30 or exported["general"]["rack_id"] != "reference":
        problems.append("%s: the reference's own values did not arrive" % name)


if run == "first":
    for name in servers:
        holds(name, declared(name))
elif run == "lacking":
    for name in servers:
        if name == "s3":
            holds(name, combine(declared(name), {"cpu": {"sampling": 10}}))
        else:
            holds(name, combine(document, {"cpu": {"cpu2.monitor": True}}))
elif run == "copy":
    ref = load(work + "/reference.json")
    for name in servers:
        if name != reference:
            copied(name, ref)
else:
    problems.append("no such run: " + run)

if problems:
    sys.exit("\n".join("ansible fleet (%s): %s" % (run, p) for p in problems))
