// What tells apart recent entries that show the same project name: the file
// name when theirs differ, otherwise the end of the folder path, as short as
// still tells them apart. Entries whose name is alone in the list get none.
export interface RecentLike {
  path: unknown;
  name: unknown;
}

const parts = (path: unknown) => (typeof path === 'string' ? path.split('/').filter((p) => p !== '') : []);

// The shortest end of `folder` (a list of folder names) that no other folder
// of `others` ends with; the whole folder when none is shorter.
function folderTail(folder: string[], others: string[][]): string {
  if (folder.length === 0) return '/';
  for (let k = 1; k <= folder.length; k++) {
    const tail = folder.slice(-k).join('/');
    if (others.every((o) => o.slice(-k).join('/') !== tail || o.length < k)) {
      return (k < folder.length ? '…/' : '/') + tail + '/';
    }
  }
  return '/' + folder.join('/') + '/';
}

export function recentPlaces(entries: readonly RecentLike[]): (string | null)[] {
  return entries.map((entry, i) => {
    const twins = entries.filter((e, j) => j !== i && e.name === entry.name);
    if (twins.length === 0) return null;
    const mine = parts(entry.path);
    const file = mine[mine.length - 1];
    if (file === undefined) return null;
    const sameFile = twins.filter((e) => parts(e.path).slice(-1)[0] === file);
    if (sameFile.length === 0) return file;
    return folderTail(
      mine.slice(0, -1),
      sameFile.map((e) => parts(e.path).slice(0, -1)),
    );
  });
}
