// The records the back end sends and takes, in their JSON forms. Only the
// shapes: nothing here checks or converts a value.

export type GridMode = 'uniform' | 'custom';
export type PeriodKind = 'slot' | 'break';
export type EntityType = 'teacher' | 'group' | 'room' | 'subject' | 'activity';
export type ResourceKind = 'teacher' | 'group' | 'room' | 'activity';
export type RuleKind = 'avoid_first' | 'avoid_last' | 'max_per_day';
export type EngineStatus = 'OPTIMAL' | 'FEASIBLE' | 'INFEASIBLE' | 'ERROR' | 'UNKNOWN';

export interface Project {
  id: string;
  name: string;
  center_name: string | null;
  academic_year: string | null;
  notes: string | null;
  grid_mode: GridMode | null;
  grid_range_start: number | null;
  grid_range_end: number | null;
  grid_snap_min: number | null;
  block_minutes: number | null;
  active_schedule_id: string | null;
  context_version: number;
}

export interface Day {
  id: string;
  code: string;
  label: string;
  position: number;
  enabled: boolean;
}

export interface TemplateSlot {
  id: string;
  label: string;
  position: number;
  start_min: number | null;
  end_min: number | null;
  kind: PeriodKind | null;
}

export interface Period extends TemplateSlot {
  day_id: string;
}

export interface Teacher {
  id: string;
  name: string;
  color: string | null;
  department: string | null;
  max_hours: number | null;
}

export interface Group {
  id: string;
  name: string;
  size: number | null;
  max_sessions: number | null;
}

export interface Room {
  id: string;
  name: string;
  features: string[];
  capacity: number | null;
  max_sessions: number | null;
}

export interface Subject {
  id: string;
  name: string;
  features: string[];
  color: string | null;
}

export interface Activity {
  id: string;
  group_id: string | null;
  subject_id: string | null;
  teacher_id: string | null;
  hours_per_week: number;
  block_size: number;
  room_required: string[];
  room_fixed: string | null;
  position: number;
}

export interface ActivitySupport {
  id: string;
  activity_id: string;
  teacher_id: string;
  hours: number;
  position: number;
}

export interface Unavailability {
  id: string;
  resource: ResourceKind;
  resource_id: string;
  day_id: string;
  period_id: string;
  hard: boolean;
  weight: number;
}

export interface Rule {
  id: string;
  entity_type: EntityType;
  entity_id: string;
  kind: RuleKind;
  hard: boolean;
  weight: number;
  max_per_day: number | null;
}

export interface SessionLock {
  id: string;
  activity_id: string;
  day_id: string;
  period_id: string;
  room_id: string | null;
}

export interface PreferenceSet {
  avoid_gaps: number;
  avoid_gaps_scope: string[];
  compact_teachers: number;
  spread_subjects: number;
  spread_subjects_max_per_day: number;
  avoid_first_last: number;
  daily_balance: number;
  minimize_room_changes: number;
  ui_mode: 'simple' | 'advanced';
  discouraged_weight: number;
  teacher_load_unit: 'hours' | 'sessions';
  teacher_max_hours: number | null;
  support_spread: number;
  support_min_gap: number;
}

export interface ScheduleSession {
  id: string;
  activity_id: string;
  day_id: string;
  period_id: string;
  room_id: string | null;
  locked: boolean;
  source: 'solver' | 'manual';
  supports: string[];
}

export interface BatchSummary {
  id: string;
  created_at: string;
  label: string | null;
  params: unknown;
  context_id: string | null;
  context_label: string | null;
  context_is_current: boolean;
  setup_hash: string | null;
  content_hash: string | null;
}

export interface QualityCount {
  count: number;
}

export interface ScheduleSummary {
  id: string;
  batch_id: string;
  parent_id: string | null;
  source: 'solver' | 'fork';
  label: string | null;
  favorite: boolean;
  status: string | null;
  objective_value: number | null;
  quality: Record<string, QualityCount> | null;
  statistics: { wall_time_ms?: number } | null;
  violations: { kind: string; label: string }[] | null;
  created_at: string;
}

export interface GridSnapshot {
  grid_mode: GridMode;
  grid_range_start: number | null;
  grid_range_end: number | null;
  grid_snap_min: number | null;
  block_minutes: number | null;
  days: Day[];
  template_slots: TemplateSlot[];
  periods: Period[];
}

export interface SetupSnapshot {
  grid: GridSnapshot;
  teachers: Teacher[];
  groups: Group[];
  rooms: Room[];
  subjects: Subject[];
  activities: Activity[];
  activity_supports: ActivitySupport[];
  preferences: PreferenceSet;
  unavailabilities: Unavailability[];
  rules: Rule[];
  locks: SessionLock[];
}

export interface GenerationContext {
  id: string;
  created_at: string;
  label: string;
  context_version_at_capture: number;
  grid: GridSnapshot;
  setup: SetupSnapshot;
  problem: unknown;
  setup_hash: string;
  content_hash: string;
  fingerprint_unavailability: string | null;
  fingerprint_preferences: string | null;
  fingerprint_rules: string | null;
  fingerprint_entities: string | null;
  fingerprint_locks: string | null;
}

export interface StateSnapshot {
  project: Project;
  days: Day[];
  periods: Period[];
  template_slots: TemplateSlot[];
  teachers: Teacher[];
  groups: Group[];
  rooms: Room[];
  subjects: Subject[];
  activities: Activity[];
  supports: ActivitySupport[];
  locks: SessionLock[];
  preferences: PreferenceSet;
  unavailabilities: Unavailability[];
  rules: Rule[];
  sessions: ScheduleSession[];
  batches: BatchSummary[];
  schedules: ScheduleSummary[];
  active_context?: GenerationContext;
  active_schedule_editable: boolean;
}

export interface ScheduleViewResult {
  sessions: ScheduleSession[];
  context?: GenerationContext;
}

export interface ValidationIssue {
  severity: string;
  scope: string;
  resource_id: string;
  resource_name: string;
  message: string;
  sessions?: number;
  hours?: number;
  limit?: number;
  available?: number;
}

export interface ImportCounts {
  days: number;
  template_slots: number;
  teachers: number;
  groups: number;
  rooms: number;
  subjects: number;
  activities: number;
}

export interface ImportSummary {
  platform: string;
  center: string | null;
  counts: ImportCounts;
  warnings: string[];
}

export interface CascadeMove {
  activity_id: string;
  activity_label: string | null;
  from_day: string | null;
  from_period: string | null;
  to_day: string | null;
  to_period: string | null;
}

export interface RelocationReport {
  hard_blockers: string[];
  soft_warnings: string[];
  cascade?: { changes: number; moves: CascadeMove[] };
}

export interface RepairSessionPlacement {
  activity: string;
  day: string;
  period: string;
  room: string | null;
  supports: string[];
}

export interface RelocateResult {
  applied: boolean;
  schedule_id: string | null;
  report: RelocationReport;
  repair_sessions?: RepairSessionPlacement[];
  source_schedule_id?: string;
}

export interface BuiltinExampleInfo {
  id: string;
  name: string;
}

export interface SolveOptions {
  time_limit_seconds: number;
  seed: number;
  workers: number;
  portfolio: number;
  relative_gap_limit: number;
}

export interface EngineStatistics {
  wall_time_ms: number;
  num_booleans: number;
  num_constraints: number;
  seed: number;
}

export interface DiagnosisAction {
  type: 'open_availability' | 'open_tab';
  id?: string;
  resource?: string;
  tab?: string;
  entityId?: string;
}

export interface Diagnosis {
  summary: string;
  conflicts: { message: string; suggestions?: { label: string; action?: DiagnosisAction }[] }[];
}

export interface EngineResult {
  schema: number;
  status: EngineStatus;
  objective_value: number | null;
  statistics: EngineStatistics;
  sessions: unknown[];
  diagnosis: Diagnosis | null;
  quality: Record<string, QualityCount> | null;
  solutions: unknown[];
  warnings: string[];
  repair_diff: unknown;
}

// The generation the back end runs, for a page loaded after it started.
export type GenerationStatus =
  | { running: false }
  | { running: true; job: number; requested: number; started_at_ms: number; batch_id: string | null };

export type UpdateCheckResult =
  | { status: 'up_to_date'; current_version: string }
  | { status: 'deferred'; current_version: string; available_version: string }
  | { status: 'busy' };

export interface AppError {
  code: string;
  message: string;
}
