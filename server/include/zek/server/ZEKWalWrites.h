#pragma once
// The file layer the server's SQLite handles open their files through.
//
// A commit writes each page to the write-ahead log as two writes (the frame's header, then
// the page). This layer gathers a transaction's frames and writes them in one call when the
// commit's own frame is complete, before SQLite makes the commit visible, so a failed write
// still fails the commit. Everything else goes straight to the system's layer.

namespace zek {

// The layer's name for sqlite3_open_v2, registered on the first call; null (SQLite's own
// layer) if it could not be, or if this SQLite does not write its log as the layer expects
// (checked then, on a database of its own in the system's temporary folder).
const char* ZEKWalWritesVfs();

}  // namespace zek
