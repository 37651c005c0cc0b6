// Timetable-portfolio actions: the light ones run with a light read, the
// heavy ones block the window with a text and end with a full read.
import type { Api } from '../client/api';
import type { StateSnapshot } from '../client/records';

interface Ways {
  run: (call: Promise<unknown>, followUp?: () => Promise<unknown>) => Promise<boolean>;
  runBusy: (call: Promise<unknown>, text: string, followUp?: () => Promise<unknown>) => Promise<boolean>;
  refresh: (revision?: number) => Promise<StateSnapshot>;
  refreshSoft: () => Promise<StateSnapshot>;
}

export function scheduleActions(api: Api, w: Ways) {
  const full = () => w.refresh();
  return {
    setActiveSchedule: async (id: string) => {
      await w.run(api.setActiveSchedule(id), w.refreshSoft);
    },
    renameSchedule: async (id: string, label: string) => {
      await w.run(api.renameSchedule(id, label), w.refreshSoft);
    },
    toggleScheduleFavorite: async (id: string, favorite: boolean) => {
      await w.run(api.setScheduleFavorite(id, favorite), w.refreshSoft);
    },
    deleteSchedule: async (id: string) => {
      await w.runBusy(api.deleteSchedule(id), 'Borrando horario…', full);
    },
    deleteBatch: async (id: string) => {
      await w.runBusy(api.deleteBatch(id), 'Borrando lote…', full);
    },
    forkSchedule: async (id: string) => {
      await w.runBusy(api.forkSchedule(id), 'Creando copia del horario…', full);
    },
    loadSetupFromSchedule: async (id: string) => {
      await w.runBusy(api.loadSetupFromSchedule(id), 'Cargando setup histórico…', full);
    },
  };
}
