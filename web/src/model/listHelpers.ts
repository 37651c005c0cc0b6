// List helpers the store uses when it patches or re-reads state, the
// sentinel ids of the "without group/teacher/room" entries, and the maker of
// client-side ids.
import type { StateSnapshot } from '../client/records';

export const noGroupId = '__no_group';
export const noTeacherId = '__no_teacher';
export const noRoomId = '__no_room';
const sentinelIds = new Set([noGroupId, noTeacherId, noRoomId]);

export function upsertById<T extends { id: string }>(list: readonly T[], item: T): T[] {
  const index = list.findIndex((x) => x.id === item.id);
  if (index < 0) return [...list, item];
  const out = list.slice();
  out[index] = item;
  return out;
}

export function validViewResourceId(view: string, id: string | null, snapshot: StateSnapshot): string | null {
  const list: { id: string }[] =
    view === 'group' ? snapshot.groups : view === 'teacher' ? snapshot.teachers : snapshot.rooms;
  if (id && (sentinelIds.has(id) || list.some((e) => e.id === id))) return id;
  return list.length > 0 ? list[0].id : null;
}

export function validAvailEntityId(type: string, id: string | null, snapshot: StateSnapshot): string | null {
  const list: { id: string }[] =
    type === 'teacher'
      ? snapshot.teachers
      : type === 'group'
        ? snapshot.groups
        : type === 'room'
          ? snapshot.rooms
          : snapshot.activities;
  if (id && list.some((e) => e.id === id)) return id;
  return null;
}

// prefix + "_" + the first six base-36 digits of a random fraction.
export function newId(prefix = 'a', random: () => number = secureRandom): string {
  return prefix + '_' + random().toString(36).slice(2, 8);
}

function secureRandom(): number {
  const word = new Uint32Array(1);
  crypto.getRandomValues(word);
  return word[0] / 2 ** 32;
}
