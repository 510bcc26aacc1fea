// SovRegSetPrivateValue is declared with its implementation, in
// agent/hostbase/standin_registry.h; this name is kept for existing includes.
#pragma once

#include "standin_registry.h"
