// Where the data folder's files become durable.
//
// Provides: PersistDataFolder, called after each write of the data folder
// has reached the file system (a store's commit once its rename is flushed,
// an atomic file write once renamed into place).
//
// On the desktop the file system is the disk and the writer's own fsync
// has made the change durable: nothing more to do. In a browser the files
// live in memory and the data folder is mirrored to the page's IndexedDB
// (platform/web/storage_sync.cpp): each call starts a mirroring that
// writes every change since the last one in a single IndexedDB
// transaction, so the stored folder is always the state after some whole
// commit, never between two; calls while one runs are folded into one more
// run after it. The copy is durable a moment after the call returns.
//
// Threading: the main thread.
#pragma once

namespace sky {

void PersistDataFolder();

}  // namespace sky
