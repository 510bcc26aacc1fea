// General panel: the SNMP flags, the SNMP community and the rack ID on the
// screen over the general settings model (settings/general.h). GeneralPanel
// (panels.h) is the entry point.
#pragma once

#include <newt.h>

// The enable box's callback (newt passes the enable box): applies
// CheckboxStruct. A clear enable box clears and disables its dependent boxes;
// a ticked one enables them with their marks as they are.
void CheckBoxFunc1(newtComponent component, void *data);
