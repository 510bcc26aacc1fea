#!/usr/bin/env bash
# Every module's EXAMPLES, as ansible-doc reads them from the installed
# collection, run as one playbook with the local connection inside the
# sandbox, on a tree prepared for them: a server with a 3.8 agent, two
# processors and two disks, whose SNMP daemon offers the vault's community, a product's
# information file where the example looks for it, and a reference server's
# export (four processors) beside the playbook. Every example task must run
# (not be skipped) and succeed; their results are registered and written
# out by one task added at the end.
#   examples_test.sh <build dir> <source dir> <agent dir>
set -euo pipefail
build=$1 src=$2 agent=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "ansible examples: $*" >&2; exit 1; }
. "$here/ansible_env.sh"
ansible_work ansible-examples "$src"
sandbox=(bash "$src/scripts/sandbox" --stage "$build/stage$agent")

# The examples of every module, in the order a server is set up: the RAID
# monitor, the products, then the settings.
mkdir -p "$work/play"
/usr/bin/python3 - "$work/play/examples.yml" raid_monitor product monitoring <<'PY'
import json, subprocess, sys, yaml
tasks = []
for name in sys.argv[2:]:
    fqcn = "sorvane.hw." + name
    doc = json.loads(subprocess.run(["ansible-doc", "--json", "-t", "module", fqcn], check=True,
                                    stdout=subprocess.PIPE, text=True).stdout)[fqcn]
    examples = yaml.safe_load(doc["examples"])
    if not examples or not all(fqcn in task for task in examples):
        sys.exit("%s: its examples are not tasks of the module" % fqcn)
    tasks += examples
for n, task in enumerate(tasks):
    task["register"] = "example_%d" % n
names = ", ".join("example_%d" % n for n in range(len(tasks)))
tasks.append({"name": "The examples' results", "ansible.builtin.copy": {
    "content": "{{ [%s] | to_json }}" % names, "dest": sys.argv[1] + ".results", "mode": "0600"}})
play = [{"name": "The modules' examples", "hosts": "localhost", "connection": "local", "gather_facts": False,
         "tasks": tasks}]
with open(sys.argv[1], "w") as out:
    yaml.safe_dump(play, out, sort_keys=False)
PY

# The reference server: four processors, its own values, exported.
"${sandbox[@]}" --tree "$work/ref" --core -- bash -c '
  set -euo pipefail
  echo 4 >"$1/standin/cpucount"
  printf "/\n/srv\n" >"$1/standin/filesystems"
  "$1/bin/sovmonctl" set cpu sampling=30 "cpu*.monitor=true" total.fatal_report=85 >/dev/null
  "$1/bin/sovmonctl" export -f "$2"' bash "$agent" "$work/play/ref.json" || fail "the reference export"

community=sov-Vault-4411
printf '[Product]\nName=Disk Sentinel\nText1=Disk Sentinel for HostWarden\nText2=MIROVAN\nLanguageID=1033\nProductNumber=4711\nVersion=1.0\nReportTable=DiskSentinel/Events\n' \
  >"$work/disksentinel.inf"
"${sandbox[@]}" --tree "$work/tree" --version 3.8 --core -- bash -c '
  set -euo pipefail
  agent=$1 work=$2 community=$3
  echo 2 >"$agent/standin/cpucount"
  printf "sda\nsdb\n" >"$agent/standin/storage_devices"
  printf "/\n/srv\n" >"$agent/standin/filesystems"
  printf "rocommunity  %s  default\n" "$community" >>"$agent/standin/snmpd.conf"
  # /srv/products as the example names it, on a private tmpfs (this mount
  # namespace only).
  mount -t tmpfs -o mode=0755 sov-examples-srv /srv
  mkdir -p /srv/products
  cp "$work/disksentinel.inf" /srv/products/disksentinel.inf
  ansible-playbook -i localhost, "$work/play/examples.yml" -e vault_snmp_community="$community" \
    >"$work/examples.out" 2>&1 || { cat "$work/examples.out"; echo "the examples failed"; exit 1; }
  "$agent/bin/sovmonctl" show -o json >"$work/shown.json"
  "$agent/bin/sovprodreg" -l -o json >"$work/products.json"' bash "$agent" "$work" "$community" || fail "see above"

/usr/bin/python3 - "$work" "$community" <<'PY'
import json, sys
work, community = sys.argv[1:]
problems = []
results = json.load(open(work + "/play/examples.yml.results"))
for n, result in enumerate(results):
    if result.get("failed") or result.get("skipped"):
        problems.append("example %d: %s" % (n, result.get("msg") or "skipped"))
    if community in json.dumps(result) or community in open(work + "/examples.out").read():
        problems.append("example %d: its result or the run's output shows the community" % n)
shown = json.load(open(work + "/shown.json"))
products = json.load(open(work + "/products.json"))["products"]
# In the order of the examples (the RAID monitor, the product, the CPU, SNMP,
# the disks, the reference's export); the last has the last word on what the
# reference holds.
checks = [
    ("cpu.sampling from the reference", shown["cpu"]["sampling"], 30),
    ("cpu.total.fatal_report from the reference", shown["cpu"]["total.fatal_report"], 85),
    ("every processor row monitored", [shown["cpu"]["cpu%d.monitor" % n] for n in (1, 2)], [True, True]),
    ("processors of the reference this server lacks", "cpu3.monitor" in shown["cpu"], False),
    ("disks watched for recovered errors", [shown["storage"]["devices.%s.recovered.monitor" % d] for d in ("sda", "sdb")],
     [True, True]),
    ("what the SNMP example changed", sorted(results[3].get("changed_keys", [])),
     ["general.snmp.community", "general.snmp.enable"]),
    ("what the storage example changed", sorted(results[4].get("changed_keys", [])),
     ["storage.devices.sda.recovered.monitor", "storage.devices.sdb.recovered.monitor", "storage.interval"]),
    ("the RAID monitor set up", "raid" in shown, True),
    ("Disk Sentinel linked", [p["linked"] for p in products if p["name"] == "Disk Sentinel"], [True]),
]
problems += ["%s: %r, not %r" % (what, got, wanted) for what, got, wanted in checks if got != wanted]
skipped = [k["key"] for result in results for k in result.get("skipped_keys", [])]
if not any(k.startswith("cpu.cpu3") for k in skipped):
    problems.append("the reference's cpu3 rows are not among the skipped keys: %s" % skipped)
if problems:
    sys.exit("ansible examples: " + "\nansible examples: ".join(problems))
PY
echo "ansible examples: every module's examples ran in the sandbox and did what they say"
