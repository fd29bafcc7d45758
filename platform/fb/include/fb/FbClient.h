#pragma once

#include <QString>

// The Firebird client library is loaded by the program when it first needs it, not by the
// system's loader at start: a machine without the library then starts, and the program says
// what is missing instead of the loader refusing to run it.

// The file that is loaded: BRINDOVA_FBCLIENT when that is set (a test names a missing file),
// else the client library of the system, "libfbclient.so.2".
QString FbClientLibraryPath();
// Loads the client library once; throws FbError naming the file and the loader's reason when
// it cannot be loaded or is not a Firebird 3 client.
void FbLoadClient();
// The client shuts every attachment down when the process receives SIGINT or SIGTERM. A
// program that ends on those signals by itself, closing its windows and detaching in order,
// declines that shutdown here; loads the client first (throws as FbLoadClient).
void FbDeclineSignalShutdown();
