// The store's React side: one store per provider, its state and its actions
// in two separate contexts (a reader of actions alone is never redrawn by a
// state change), the import question after children, and the repair flow's
// state and the last drop's verdict for the pages that draw them.
import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { api } from '../client/api';
import { toast } from '../client/AppToaster';
import { listenEvent, pickProblemFile, pickProjectToOpen, pickProjectToSave } from '../client/dialogs';
import { ConfirmDialog } from '../widgets/ConfirmDialog';
import { createStore, type Store, type StoreDeps } from './core';
import type { DropVerdict, FlowToastOptions, RepairState } from './relocation';
import type { Actions, AppStoreState } from './state';

const StateContext = createContext<AppStoreState | null>(null);
const ActionsContext = createContext<Actions | null>(null);

// The repair under way (null when none) and the two answers its dialog gives.
export interface RepairFlow {
  repair: RepairState | null;
  applyRepair: () => void;
  dismissRepair: () => void;
}
const RepairContext = createContext<RepairFlow | null>(null);

// The last drop's verdict waiting for the user (null when none), and closing it.
export interface DropVerdictFlow {
  verdict: DropVerdict | null;
  dismiss: () => void;
}
const VerdictContext = createContext<DropVerdictFlow | null>(null);

function localStore(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

// Sticky toasts stay until closed.
function sonnerOptions(o?: FlowToastOptions) {
  return o?.sticky ? { duration: Infinity } : undefined;
}

export function defaultStoreDeps(): StoreDeps {
  return {
    api,
    dialogs: { pickProjectToOpen, pickProjectToSave, pickProblemFile, listen: listenEvent },
    toast: {
      error: (t) => toast.error(t),
      message: (t) => toast.message(t),
      success: (t) => toast.success(t),
      warning: (t) => toast.warning(t),
    },
    storage: localStore(),
    flowToast: {
      error: (t, o) => toast.error(t, sonnerOptions(o)),
      warning: (t, o) => toast.warning(t, sonnerOptions(o)),
      message: (t, o) => toast.message(t, sonnerOptions(o)),
      success: (t, o) => toast.success(t, sonnerOptions(o)),
    },
  };
}

export function StoreProvider({ children, deps }: { children?: ReactNode; deps?: StoreDeps }) {
  const [store] = useState<Store>(() => createStore(deps ?? defaultStoreDeps()));
  const state = useSyncExternalStore(store.subscribe, store.getState);
  const question = useSyncExternalStore(store.subscribe, store.getImportQuestion);
  const repair = useSyncExternalStore(store.subscribe, store.relocation.getRepair);
  const verdict = useSyncExternalStore(store.subscribe, store.relocation.getVerdict);

  useEffect(() => store.start(), [store]);
  const repairFlow = useMemo<RepairFlow>(
    () => ({ repair, applyRepair: () => void store.relocation.applyRepair(), dismissRepair: store.relocation.dismissRepair }),
    [store, repair],
  );
  const verdictFlow = useMemo<DropVerdictFlow>(() => ({ verdict, dismiss: store.relocation.dismissVerdict }), [store, verdict]);

  return (
    <ActionsContext.Provider value={store.actions}>
      <StateContext.Provider value={state}>
        <RepairContext.Provider value={repairFlow}>
          <VerdictContext.Provider value={verdictFlow}>
            {children}
            {question && (
              <ConfirmDialog
                title={question.title}
                message={question.message}
                confirmLabel={question.confirmLabel}
                onConfirm={question.onConfirm}
                onCancel={question.onCancel}
              />
            )}
          </VerdictContext.Provider>
        </RepairContext.Provider>
      </StateContext.Provider>
    </ActionsContext.Provider>
  );
}

export function useAppState(): AppStoreState {
  const state = useContext(StateContext);
  if (!state) throw new Error('useAppState debe usarse dentro de StoreProvider');
  return state;
}

export function useActions(): Actions {
  const actions = useContext(ActionsContext);
  if (!actions) throw new Error('useActions debe usarse dentro de StoreProvider');
  return actions;
}

export function useRepairFlow(): RepairFlow {
  const flow = useContext(RepairContext);
  if (!flow) throw new Error('useRepairFlow debe usarse dentro de StoreProvider');
  return flow;
}

export function useDropVerdict(): DropVerdictFlow {
  const flow = useContext(VerdictContext);
  if (!flow) throw new Error('useDropVerdict debe usarse dentro de StoreProvider');
  return flow;
}

export function useStore(): AppStoreState & Actions {
  const state = useContext(StateContext);
  const actions = useContext(ActionsContext);
  if (!state || !actions) throw new Error('useStore debe usarse dentro de StoreProvider');
  return useMemo(() => ({ ...state, ...actions }), [state, actions]);
}
