// The store's state record, its initial values and the actions record: the
// names every page reads.
import type { EngineResult, SolveOptions, StateSnapshot, ValidationIssue } from '../client/records';

export type ViewKind = 'group' | 'teacher' | 'room';
export type AvailType = 'teacher' | 'group' | 'room' | 'activity';
export type AvailView = 'entity' | 'overview';

export interface RecentProject {
  path: string;
  name: string;
  savedAt: number;
}

export interface NavTarget {
  tab: string;
  entityId?: string;
  resource?: string;
}

export interface GenerationProgress {
  requested: number;
  startedAt: number;
  // Ids of the timetables and batches present when the run began: the run's
  // own timetables are the solver ones that are neither (a copy made by hand
  // meanwhile is not one of them).
  knownScheduleIds: string[];
  knownBatchIds: string[];
}

export interface AppStoreState {
  snapshot: StateSnapshot | null;
  projectPath: string | null;
  // Counts the projects opened, made or imported over in this page: a page
  // that remembers something of the open project keeps it under this number.
  projectEpoch: number;
  result: EngineResult | null;
  loading: boolean;
  generating: boolean;
  busyText: string | null;
  busyOps: number;
  gridLocked: boolean;
  generationProgress: GenerationProgress | null;
  generationHints: string[] | null;
  error: string | null;
  // A second line shown under the error, when the action that failed did
  // something more the user should know of.
  errorDetail: string | null;
  validationIssues: ValidationIssue[] | null;
  view: ViewKind;
  viewResourceId: string | null;
  availType: AvailType;
  availEntityId: string | null;
  availView: AvailView;
  recentProjects: RecentProject[];
  navTarget: NavTarget | null;
  compare: string[];
}

export function initialState(recentProjects: RecentProject[]): AppStoreState {
  return {
    snapshot: null,
    projectPath: null,
    projectEpoch: 0,
    result: null,
    loading: false,
    generating: false,
    busyText: null,
    busyOps: 0,
    gridLocked: false,
    generationProgress: null,
    generationHints: null,
    error: null,
    errorDetail: null,
    validationIssues: null,
    view: 'group',
    viewResourceId: null,
    availType: 'teacher',
    availEntityId: null,
    availView: 'entity',
    recentProjects,
    navTarget: null,
    compare: [],
  };
}

export interface AvailSelection {
  type?: AvailType;
  entityId?: string | null;
  view?: AvailView;
}

export interface Actions {
  refresh: (revision?: number) => Promise<StateSnapshot>;
  upsertPeriod: (p: import('../client/records').Period) => Promise<void>;
  removePeriod: (id: string) => Promise<void>;
  upsertTemplateSlot: (t: import('../client/records').TemplateSlot) => Promise<void>;
  removeTemplateSlot: (id: string) => Promise<void>;
  upsertDay: (d: import('../client/records').Day) => Promise<void>;
  clearDaySlots: (dayId: string) => Promise<void>;
  clearGrid: () => Promise<void>;
  setGridRange: (startMin: number, endMin: number) => Promise<void>;
  setGridSnap: (snapMin: number) => Promise<void>;
  setBlockMinutes: (blockMinutes: number | null) => Promise<void>;
  newProject: () => Promise<void>;
  openProject: () => Promise<void>;
  openRecent: (path: string) => Promise<void>;
  saveProjectAs: () => Promise<void>;
  importProblem: () => Promise<void>;
  importBuiltinExample: (id: string) => Promise<void>;
  removeRecent: (path: string) => void;
  generate: (opts: SolveOptions) => Promise<EngineResult | null>;
  // Shows a generation that was running when the page loaded, until it ends.
  followRunningGeneration: () => void;
  cancelGeneration: () => Promise<void>;
  setView: (view: ViewKind, resourceId: string | null) => void;
  setAvail: (sel: AvailSelection) => void;
  toggleCompare: (scheduleId: string) => void;
  clearCompare: () => void;
  navigateTo: (target: NavTarget) => void;
  clearNav: () => void;
  clearError: () => void;
  clearGenerationHints: () => void;
  // Resolves true when the command and its follow-up both succeeded.
  run: (call: Promise<unknown>, followUp?: () => Promise<unknown>) => Promise<boolean>;
  reorderActivities: (ids: string[]) => Promise<void>;
  setActiveSchedule: (scheduleId: string) => Promise<void>;
  renameSchedule: (scheduleId: string, label: string) => Promise<void>;
  toggleScheduleFavorite: (scheduleId: string, favorite: boolean) => Promise<void>;
  deleteSchedule: (scheduleId: string) => Promise<void>;
  deleteBatch: (batchId: string) => Promise<void>;
  forkSchedule: (scheduleId: string) => Promise<void>;
  loadSetupFromSchedule: (scheduleId: string) => Promise<void>;
  relocateSession: import('./relocation').RelocationPart['relocateSession'];
}
