#pragma once

// Installs the widgets behind AuxPar::createEditor and the registry's line-edit value
// functions. Idempotent; GUI thread. Every dialog that asks a parameter for its editor
// calls it first.
void installAuxParEditors();
