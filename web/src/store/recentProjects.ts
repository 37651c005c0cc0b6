// The list of recent projects: at most 12, newest first, one per path, kept
// in local storage; a storage that fails is ignored.
import type { RecentProject } from './state';

export const recentProjectsKey = 'vestrano.recentProjects';
export const maxRecentProjects = 12;

export function createRecentProjects(storage: Storage | null, now: () => number) {
  let list: RecentProject[] = [];

  function read(): RecentProject[] {
    let text: string | null = null;
    try {
      text = storage?.getItem(recentProjectsKey) ?? null;
    } catch {
      text = null;
    }
    if (!text) return (list = []);
    try {
      const parsed: unknown = JSON.parse(text);
      list = Array.isArray(parsed) ? (parsed as RecentProject[]) : [];
    } catch {
      list = [];
    }
    return list;
  }

  function write() {
    try {
      storage?.setItem(recentProjectsKey, JSON.stringify(list));
    } catch {
      // The list still holds for this session.
    }
  }

  function actions(publish: (list: RecentProject[]) => void) {
    return {
      recordRecent: (path: string, name: string) => {
        list = [{ path, name, savedAt: now() }, ...list.filter((e) => e?.path !== path)].slice(0, maxRecentProjects);
        publish(list);
        write();
      },
      removeRecent: (path: string) => {
        list = list.filter((e) => e?.path !== path);
        publish(list);
        write();
      },
    };
  }

  return { read, actions };
}
