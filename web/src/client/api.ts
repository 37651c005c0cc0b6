// The command client: one method per back-end command the interface uses.
// Each builds its argument object (optional arguments travel as explicit
// nulls, defaults applied here) and invokes the command once; nothing is
// retried, caught or transformed.
import { transport } from './bridge';
import type {
  Activity,
  ActivitySupport,
  BatchSummary,
  BuiltinExampleInfo,
  Day,
  EngineResult,
  GenerationStatus,
  Group,
  ImportSummary,
  Period,
  PreferenceSet,
  RelocateResult,
  RepairSessionPlacement,
  Room,
  Rule,
  ScheduleViewResult,
  SessionLock,
  SolveOptions,
  StateSnapshot,
  Subject,
  Teacher,
  TemplateSlot,
  UpdateCheckResult,
  ValidationIssue,
} from './records';

export const defaultRepairMaxChanges = 6;

function call<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().invoke(name, args) as Promise<T>;
}

export interface RepairApply {
  sessions?: RepairSessionPlacement[] | null;
  sourceScheduleId?: string | null;
  softWarnings?: string[] | null;
}

export type Slot = [string, string];

export const api = {
  checkForUpdates: () => call<UpdateCheckResult>('check_for_updates'),
  createProject: (path: string) => call<null>('create_project', { path }),
  saveProjectAs: (path: string) => call<null>('save_project_as', { path }),
  openProject: (path: string) => call<null>('open_project', { path }),
  projectPath: () => call<string | null>('project_path'),
  getState: () => call<StateSnapshot>('get_state'),
  upsertDay: (d: Day) => call<null>('upsert_day', { d }),
  upsertPeriod: (p: Period) => call<null>('upsert_period', { p }),
  removePeriod: (id: string) => call<null>('delete_period', { id }),
  clearDaySlots: (dayId: string) => call<null>('clear_day_slots', { dayId }),
  upsertTemplateSlot: (t: TemplateSlot) => call<null>('upsert_template_slot', { t }),
  removeTemplateSlot: (id: string) => call<null>('delete_template_slot', { id }),
  clearTemplate: () => call<null>('clear_template'),
  clearGrid: () => call<null>('clear_grid'),
  setGridMode: (mode: 'uniform' | 'custom') => call<null>('set_grid_mode', { mode }),
  setGridRange: (startMin: number, endMin: number) => call<null>('set_grid_range', { startMin, endMin }),
  setGridSnap: (snapMin: number) => call<null>('set_grid_snap', { snapMin }),
  setBlockMinutes: (blockMinutes: number | null) => call<null>('set_block_minutes', { blockMinutes }),
  replaceGrid: (mode: string, days: Day[], templateSlots: TemplateSlot[], periods: Period[]) =>
    call<null>('replace_grid', { mode, days, templateSlots, periods }),
  removeDay: (id: string) => call<null>('delete_day', { id }),
  upsertTeacher: (t: Teacher) => call<null>('upsert_teacher', { t }),
  deleteTeacher: (id: string) => call<null>('delete_teacher', { id }),
  upsertGroup: (g: Group) => call<null>('upsert_group', { g }),
  deleteGroup: (id: string) => call<null>('delete_group', { id }),
  upsertRoom: (r: Room) => call<null>('upsert_room', { r }),
  deleteRoom: (id: string) => call<null>('delete_room', { id }),
  upsertSubject: (s: Subject) => call<null>('upsert_subject', { s }),
  deleteSubject: (id: string) => call<null>('delete_subject', { id }),
  upsertActivity: (a: Activity) => call<null>('upsert_activity', { a }),
  deleteActivity: (id: string) => call<null>('delete_activity', { id }),
  reorderActivities: (ids: string[]) => call<null>('reorder_activities', { ids }),
  upsertActivitySupport: (s: ActivitySupport) => call<null>('upsert_activity_support', { s }),
  deleteActivitySupport: (id: string) => call<null>('delete_activity_support', { id }),
  setAvailability: (resource: string, id: string, hardSlots: Slot[], softSlots: Slot[]) =>
    call<null>('set_availability', { resource, id, hardSlots, softSlots }),
  setEntityRules: (entityType: string, entityId: string, rules: Rule[]) =>
    call<null>('set_entity_rules', { entityType, entityId, rules }),
  setPreferences: (p: PreferenceSet) => call<null>('set_preferences', { p }),
  addLock: (l: SessionLock) => call<null>('add_lock', { l }),
  deleteLock: (id: string) => call<null>('delete_lock', { id }),
  setSessionLocked: (sessionId: string, locked: boolean) =>
    call<null>('set_session_locked', { sessionId, locked }),
  relocateSession: (sessionId: string, dayId: string, periodId: string, commit = true, swapWith: string | null = null) =>
    call<RelocateResult>('relocate_session', { sessionId, dayId, periodId, commit, swapWith: swapWith ?? null }),
  repairRelocate: (
    sessionId: string,
    dayId: string,
    periodId: string,
    commit = false,
    maxChanges = defaultRepairMaxChanges,
    apply?: RepairApply | null,
  ) =>
    call<RelocateResult>('repair_relocate', {
      sessionId,
      dayId,
      periodId,
      commit,
      maxChanges,
      sessions: apply?.sessions ?? null,
      sourceScheduleId: apply?.sourceScheduleId ?? null,
      softWarnings: apply?.softWarnings ?? null,
    }),
  setActiveSchedule: (scheduleId: string) => call<null>('set_active_schedule', { scheduleId }),
  renameSchedule: (scheduleId: string, label: string) => call<null>('rename_schedule', { scheduleId, label }),
  setScheduleFavorite: (scheduleId: string, favorite: boolean) =>
    call<null>('set_schedule_favorite', { scheduleId, favorite }),
  deleteSchedule: (scheduleId: string) => call<null>('delete_schedule', { scheduleId }),
  deleteBatch: (batchId: string) => call<null>('delete_batch', { batchId }),
  forkSchedule: (scheduleId: string) => call<string>('fork_schedule', { scheduleId }),
  listScheduleBatches: () => call<BatchSummary[]>('list_schedule_batches'),
  loadSetupFromSchedule: (scheduleId: string) => call<null>('load_setup_from_schedule', { scheduleId }),
  getScheduleView: (scheduleId: string) => call<ScheduleViewResult>('get_schedule_view', { scheduleId }),
  generate: (opts: SolveOptions) => call<EngineResult>('generate', { opts }),
  cancelGeneration: () => call<null>('cancel_generation'),
  generationStatus: () => call<GenerationStatus>('generation_status'),
  validateData: () => call<ValidationIssue[]>('validate_data'),
  importProblemFile: (path: string, replace = true) => call<ImportSummary>('import_problem_file', { path, replace }),
  listBuiltinExamples: () => call<BuiltinExampleInfo[]>('list_builtin_examples'),
  importBuiltinExample: (id: string, replace = true) =>
    call<ImportSummary>('import_builtin_example', { id, replace }),
};

export type Api = typeof api;
