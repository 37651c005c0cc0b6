// The "Preferencias" page: the generation quality level (kept in the web
// view's storage), the teacher load unit and weekly maximum, and the weights
// of the timetable preferences. Every change sends the whole preference
// record, one after another through the page's own queue.
import { useRef, useState } from 'react';
import { api } from '../../client/api';
import type { PreferenceSet, StateSnapshot } from '../../client/records';
import {
  preferenceItems,
  softCellWeightLevels,
  spreadMaxOptions,
  supportGapOptions,
  toggleScope,
  weeklyMaxFromInput,
  weightLevelIndex,
  weightLevels,
  type PreferenceChange,
  type WeightKey,
  type WeightLevel,
} from '../../model/preferences';
import { loadContext } from '../../model/loadLimits';
import { teacherMaxCap } from '../../model/resourceTables';
import { loadQualityLevel, qualityLevelById, qualityPresets, saveQualityLevel } from '../../model/quality';
import { useActions, useAppState } from '../../store';
import { ModeToggle } from '../../widgets/ModeToggle';
import { NumberField } from '../../widgets/NumberField';
import { useSerialQueue } from '../availability/availabilityEditor';

export function PrefSlider({ weight, onChange, levels = weightLevels }: { weight: number; onChange: (v: number) => void; levels?: readonly WeightLevel[] }) {
  const index = weightLevelIndex(weight, levels);
  const level = levels[index];
  return (
    <div className="pref-slider">
      <input type="range" min={0} max={levels.length - 1} step={1} value={index} onChange={(e) => onChange(levels[Number(e.target.value)].v)} />
      <span className={'pref-slider-label' + (level.v === -1 ? ' danger' : '')}>{level.label}</span>
    </div>
  );
}

export function PreferencesPage() {
  const { snapshot } = useAppState();
  if (!snapshot) return null;
  return <Preferences snapshot={snapshot} />;
}

function Preferences({ snapshot }: { snapshot: StateSnapshot }) {
  const { run, refresh } = useActions();
  const submit = useSerialQueue();
  const [quality, setQuality] = useState(loadQualityLevel);
  const latest = useRef<StateSnapshot | null>(snapshot);
  const drawn = useRef<StateSnapshot | null>(null);
  if (drawn.current !== snapshot) {
    drawn.current = snapshot;
    latest.current = snapshot;
  }
  const p = snapshot.preferences;
  const unit = p.teacher_load_unit ?? 'hours';
  const mode = p.ui_mode ?? 'simple';
  const advanced = mode === 'advanced';
  // The global limit is bounded by what the week holds, as a teacher's own.
  const weeklyCap = teacherMaxCap(loadContext(snapshot));
  const readWeeklyMax = (text: string) => weeklyMaxFromInput(text, weeklyCap);

  // Each step starts from the record the previous step's refresh returned.
  const write = (change: PreferenceChange) =>
    submit(async () => {
      const s = latest.current;
      if (!s) return;
      await run(api.setPreferences(change(s.preferences)), async () => {
        latest.current = await refresh();
      });
    });
  const set = <K extends keyof PreferenceSet>(key: K, value: PreferenceSet[K]) => write((x) => ({ ...x, [key]: value }));

  const itemRow = (key: WeightKey, label: string, desc: string) => {
    const weight = p[key];
    return (
      <div key={key} className="form-row">
        <div>
          <div className="lbl">{label}</div>
          <div className="muted">{desc}</div>
          {key === 'avoid_gaps' && advanced && (
            <div className="scope-toggle">
              <span className="muted">Aplicar a:</span>
              {(
                [
                  ['group', 'Grupos'],
                  ['teacher', 'Profesores'],
                ] as const
              ).map(([value, text]) => (
                <label key={value} className="day-toggle">
                  <input
                    type="checkbox"
                    checked={(p.avoid_gaps_scope ?? []).includes(value)}
                    onChange={() => write((x) => ({ ...x, avoid_gaps_scope: toggleScope(x.avoid_gaps_scope ?? [], value) }))}
                  />
                  {text}
                </label>
              ))}
            </div>
          )}
          {key === 'spread_subjects' && weight !== 0 && (
            <div className="spread-max">
              <span className="muted">máx./día</span>
              <div className="seg">
                {spreadMaxOptions.map((n) => (
                  <button key={n} type="button" className={p.spread_subjects_max_per_day === n ? 'active' : undefined} onClick={() => set('spread_subjects_max_per_day', n)}>
                    {n}
                  </button>
                ))}
              </div>
            </div>
          )}
          {key === 'support_spread' && weight !== 0 && (
            <div className="spread-max">
              <span className="muted">separación mín.</span>
              <div className="seg">
                {supportGapOptions.map((n) => (
                  <button
                    key={n}
                    type="button"
                    className={p.support_min_gap === n ? 'active' : undefined}
                    title={n === 1 ? 'Al menos un día libre entre apoyos' : 'Al menos dos días libres entre apoyos'}
                    onClick={() => set('support_min_gap', n)}
                  >
                    {n === 1 ? '1 día' : '2 días'}
                  </button>
                ))}
              </div>
            </div>
          )}
        </div>
        <PrefSlider weight={weight} onChange={(v) => set(key, v)} />
      </div>
    );
  };

  const level = qualityLevelById(quality);
  return (
    <div className="stack">
      <div className="card">
        <div className="card-head pref-head">
          <div className="card-title pref-title">
            <h2>Calidad de generación</h2>
            <span className="muted">Más calidad = horarios más pulidos, pero tarda más.</span>
          </div>
          <ModeToggle
            mode={quality}
            options={qualityPresets.map((q) => ({ id: q.id, label: q.label }))}
            onChange={(id) => {
              setQuality(id);
              saveQualityLevel(id);
            }}
          />
        </div>
        <div className="card-body">
          <p className="muted pref-text">
            {level.desc +
              ' El motor detiene la búsqueda de cada horario cuando puede demostrar que ya está cerca del óptimo, así que en problemas sencillos terminará antes aunque elijas un nivel alto.'}
          </p>
        </div>
      </div>

      <div className="card">
        <div className="card-head pref-head">
          <div className="card-title pref-title">
            <h2>Carga del profesor</h2>
            <span className="muted">Cómo interpretar el límite «Máx. h/sem».</span>
          </div>
          <ModeToggle
            mode={unit}
            options={[
              { id: 'hours', label: 'Horas-reloj' },
              { id: 'sessions', label: 'Sesiones' },
            ]}
            onChange={(id) => set('teacher_load_unit', id as PreferenceSet['teacher_load_unit'])}
          />
        </div>
        <div className="card-body">
          <p className="muted pref-text">
            {unit === 'hours'
              ? 'Los límites se miden en horas de reloj. Con rejilla por bloques (todos los huecos del mismo tamaño) las horas son exactas; con huecos heterogéneos, se estiman a partir de la duración media. Si un hueco no tiene hora fijada, ese profesor se compara por sesiones.'
              : 'Los límites se miden en sesiones/huecos (1 sesión = 1 hueco). Más simple: no depende de la duración de los huecos.'}
          </p>
          <div className="form-row pref-weekly">
            <div>
              <div className="lbl">{unit === 'hours' ? 'Máximo semanal (horas)' : 'Máximo semanal (sesiones)'}</div>
              <div className="muted">
                Límite común a todos los profesores. Déjalo vacío para no poner tope. Si un profesor tiene su propio límite en la pestaña Profesores, ese prevalece.
              </div>
            </div>
            <NumberField
              className="field"
              style={{ width: 88 }}
              min={0}
              max={weeklyCap}
              placeholder="—"
              aria-label="Máximo semanal"
              value={p.teacher_max_hours}
              read={readWeeklyMax}
              onCommit={(max) => set('teacher_max_hours', max)}
            />
          </div>
        </div>
      </div>

      <div className="card">
        <div className="card-head pref-head">
          <div className="card-title pref-title">
            <h2>Preferencias</h2>
            <span className="muted">{advanced ? 'Todas las preferencias con peso fino.' : 'Lo esencial para un buen horario.'}</span>
          </div>
          <ModeToggle
            mode={mode}
            options={[
              { id: 'simple', label: 'Simple' },
              { id: 'advanced', label: 'Avanzado' },
            ]}
            onChange={(id) => set('ui_mode', id as PreferenceSet['ui_mode'])}
          />
        </div>
        <div className="card-body">
          {preferenceItems.filter((i) => advanced || i.simple).map((i) => itemRow(i.key, i.label, i.desc))}
          <p className="muted pref-foot">
            <b>Baja/Media/Alta</b>
            {' son preferencias: si no cuadran, el motor las relaja. '}
            <b className="danger-text">Prohibido</b>
            {' '}
            {'es una restricción obligatoria que '}
            <i>puede dejar el horario sin solución</i>
            {' (el diagnóstico te avisará). Para vetos concretos usa la pestaña '}
            <b>Disponibilidad</b>.
          </p>
        </div>
      </div>

      {advanced && (
        <div className="card">
          <div className="card-head pref-head">
            <div className="card-title pref-title">
              <h2>Celdas blandas</h2>
            </div>
          </div>
          <div className="card-body">
            <div className="form-row">
              <div>
                <div className="lbl">Intensidad de «preferentemente no»</div>
                <div className="muted">Peso de las celdas marcadas como blandas en la pestaña Disponibilidad.</div>
              </div>
              <PrefSlider weight={p.discouraged_weight} levels={softCellWeightLevels} onChange={(v) => set('discouraged_weight', v)} />
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
