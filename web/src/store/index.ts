// The store's public face for the pages.
export { StoreProvider, useActions, useAppState, useRepairFlow, useStore, type RepairFlow } from './StoreProvider';
export type { Actions, AppStoreState, NavTarget, RecentProject, ViewKind, AvailType, AvailView } from './state';
