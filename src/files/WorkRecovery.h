#pragma once

class IDataFileHost;

// The working folders ("~form3zk_<n>" in the temporary folder) that runs left behind when
// they were killed, crashed or lost power. A folder is only ever handled when no running
// process holds its lock (TWorkFolderLock); this run's own folder and folders whose owner
// cannot be told are never touched.
namespace WorkRecovery {

// Removes every abandoned folder that holds nothing to restore: no unsaved changes, a
// command-line export's, or a run that died before it said anything. Folders with unsaved
// work are left for the windowed program to offer.
void RemoveAbandonedFolders();

// At start-up of the windowed program: removes what RemoveAbandonedFolders removes, then
// offers the unsaved work of the abandoned runs, the most recent first, with the question
// "Восстановить несохранённые данные?" naming the file and the time of the last change.
// Yes makes that work the working database with Modified set and its file as the save
// target (and the folder goes); no removes the folder. A working database damaged by the
// crash is reported and its folder left as it is. Returns whether work was restored; once it
// was, the folders still left wait for the next start.
bool OfferRecovery(IDataFileHost& host);

} // namespace WorkRecovery
