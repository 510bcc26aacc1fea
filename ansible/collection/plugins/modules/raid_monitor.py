#!/usr/bin/python
# -*- coding: utf-8 -*-
# Start-up entries of the agent's RAID monitor daemon, made with raidsvcsetup
# only while they are missing.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: raid_monitor
short_description: Set up the start-up entries of the SORVANE HostWarden RAID monitor
description:
  - The RAID monitor is set up when its settings file
    (I(agent_dir)/data/sovraidmon.inf), its init script
    (/etc/rc.d/init.d/SOVraidmon) and a start link to that script in each of
    /etc/rc.d/rc2.d to rc5.d are there. Otherwise C(raidsvcsetup -install)
    sets it up (values already in the settings file are kept).
  - raidsvcsetup reports failures only to the system log; the module reads
    the files again afterwards and fails when something is still missing.
options:
  agent_dir:
    description: The agent directory.
    type: path
    default: /opt/mirovan/sorvane_hw
attributes:
  check_mode:
    support: full
author:
  - SORVANE tools maintainers
"""

EXAMPLES = r"""
- name: RAID monitor start-up entries
  sorvane.hw.raid_monitor:
"""

RETURN = r"""
missing:
  description: What was missing before the task.
  returned: always
  type: list
  elements: str
"""

import glob
import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.sorvane.hw.plugins.module_utils import agent

SCRIPT = "/etc/rc.d/init.d/SOVraidmon"
RUN_LEVELS = (2, 3, 4, 5)


def missing(agent_dir):
    out = []
    for path in (os.path.join(agent_dir, "data/sovraidmon.inf"), SCRIPT):
        if not os.path.isfile(path):
            out.append(path)
    for level in RUN_LEVELS:
        links = glob.glob("/etc/rc.d/rc%d.d/S*SOVraidmon" % level)
        if not any(os.path.islink(l) and os.readlink(l) == SCRIPT for l in links):
            out.append("/etc/rc.d/rc%d.d/S<priority>SOVraidmon" % level)
    return out


def main():
    module = AnsibleModule(
        argument_spec=dict(agent_dir=dict(type="path", default=agent.AGENT_DIR)),
        supports_check_mode=True,
    )
    agent_dir = module.params["agent_dir"]
    before = missing(agent_dir)
    if not before or module.check_mode:
        module.exit_json(changed=bool(before), missing=before)
    rc, out, err = module.run_command([agent.tool("raidsvcsetup", agent_dir), "-install"],
                                      environ_update=agent.TOOL_ENVIRONMENT)
    after = missing(agent_dir)
    if rc != 0 or after:
        module.fail_json(msg="raidsvcsetup -install (status %d) left missing: %s; the system log says why"
                         % (rc, ", ".join(after)), missing=before, stdout=out, stderr=err)
    module.exit_json(changed=True, missing=before)


if __name__ == "__main__":
    main()
