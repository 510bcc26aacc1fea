#!/usr/bin/python
# -*- coding: utf-8 -*-
# Links an add-on product with the SORVANE HostWarden agent through sovprodreg,
# only when `sovprodreg -l -o json` does not list it as linked yet.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: product
short_description: Link an add-on product with the SORVANE HostWarden agent
description:
  - Lists the products with C(sovprodreg -l -o json), whole names, and
    matches I(name) exactly. A product listed as linked is left alone.
  - A product that is not listed is installed and linked with
    C(sovprodreg -i inffile).
  - A product that is registered but not linked (an install that stopped
    half-way) is repaired with C(sovprodreg -cc); when it is still not linked
    afterwards (its language differs from the agent's) the task fails.
options:
  name:
    description: The product name, as the information file's C(Name).
    type: str
    required: true
  inffile:
    description: Path of the product's information file on the managed host.
    type: path
    required: true
  sovprodreg:
    description: Path of the sovprodreg program.
    type: path
    default: /opt/mirovan/sorvane_hw/bin/sovprodreg
attributes:
  check_mode:
    support: full
author:
  - SORVANE tools maintainers
"""

EXAMPLES = r"""
- name: Disk Sentinel linked with the agent
  sorvane.hw.product:
    name: Disk Sentinel
    inffile: /srv/products/disksentinel.inf
"""

RETURN = r"""
state:
  description: What C(sovprodreg -l -o json) showed before the task ("linked", "registered" or "absent").
  returned: always
  type: str
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.sorvane.hw.plugins.module_utils import agent


def listing(document):
    """`sovprodreg -l -o json`'s object as {name: linked}, or None when it is
    not that listing."""
    try:
        return dict((p["name"], bool(p["linked"])) for p in document["products"])
    except (TypeError, KeyError):
        return None


def state(module):
    cmd = [module.params["sovprodreg"], "-l", "-o", "json"]
    rc, document, out, err = agent.run_json(module, cmd)
    if rc != 0:
        module.fail_json(msg="sovprodreg -l -o json: status %d: %s" % (rc, (out + err).strip()), rc=rc)
    products = listing(document)
    if products is None:
        module.fail_json(msg="sovprodreg -l -o json printed no product list: %s" % out.strip())
    linked = products.get(module.params["name"])
    return "absent" if linked is None else "linked" if linked else "registered"


def main():
    module = AnsibleModule(
        argument_spec=dict(
            name=dict(type="str", required=True),
            inffile=dict(type="path", required=True),
            sovprodreg=dict(type="path", default=agent.tool("sovprodreg")),
        ),
        supports_check_mode=True,
    )
    name = module.params["name"]
    before = state(module)
    if before == "linked":
        module.exit_json(changed=False, state=before)
    if module.check_mode:
        module.exit_json(changed=True, state=before)

    args = ["-i", module.params["inffile"]] if before == "absent" else ["-cc"]
    rc, out, err = module.run_command([module.params["sovprodreg"]] + args, environ_update=agent.TOOL_ENVIRONMENT)
    text = (out + err).strip()
    # -cc reports what it found in its status bits; whether the product is
    # linked now is what counts.
    if before == "absent" and rc != 0:
        module.fail_json(msg="sovprodreg -i %s: status %d: %s" % (module.params["inffile"], rc, text),
                         rc=rc, state=before)
    after = state(module)
    if after != "linked":
        module.fail_json(msg="product %r is %s, not linked, after sovprodreg %s: %s"
                         % (name, after, " ".join(args), text), rc=rc, state=before)
    module.exit_json(changed=True, state=before, stdout=out)


if __name__ == "__main__":
    main()
