// Loads libinkora_media.so, the module holding what uses the codec and PDF
// libraries, once, on first use. It is looked for beside the build's own programs when
// run from the build tree, then where it is installed relative to the
// program (../lib/inkora), then at the installed prefix;
// INKORA_MEDIA_MODULE names it outright.
#pragma once

#include <QString>

// The address of the module's symbol, or null with *why naming what is
// missing (the module, or a module of another build).
void* MediaModuleSymbol(const char* name, QString* why);
