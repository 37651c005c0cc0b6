// The store's public face for the pages.
export {
  StoreProvider,
  useActions,
  useAppState,
  useDropVerdict,
  useRepairFlow,
  useStore,
  type DropVerdictFlow,
  type RepairFlow,
} from './StoreProvider';
export type { Actions, AppStoreState, NavTarget, RecentProject, ViewKind, AvailType, AvailView } from './state';
