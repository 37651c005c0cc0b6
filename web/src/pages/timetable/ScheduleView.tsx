// The "Horario" tab: data problems of the last attempt, the generation zone,
// progress or hints, the exceptions the active timetable accepts, the last
// status, whose week is shown, and the main area (the active timetable, up
// to four read-only timetables side by side, a diagnosis, or an empty state).
import { useMemo, useState } from 'react';
import { comparisonIds, issueTarget, scopeWord, shownResource, viewList } from '../../model/portfolio';
import type { ViewKind } from '../../model/timetableData';
import { useActions, useAppState } from '../../store';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { SearchSelect } from '../../widgets/SearchSelect';
import { GenerationHintsBanner, GenerationProgressBanner } from '../generation/GenerationBanners';
import { GenerationZone } from '../generation/GenerationZone';
import { InfeasibilityDiagnosis, QualitySummary, ResultStatus } from '../generation/ResultDisplays';
import { restoreMessage, restoreTitle } from '../portfolio/PortfolioPanel';
import { ActiveTimetable } from './ActiveTimetable';
import { ComparePane } from './ComparePane';
import { DropVerdictBox } from './DropVerdict';

const viewTabs: { view: ViewKind; label: string }[] = [
  { view: 'group', label: 'Por grupo' },
  { view: 'teacher', label: 'Por profesor' },
  { view: 'room', label: 'Por aula' },
];

export const noActiveTitle = 'Ningún horario elegido';
export function noActiveText(count: number): string {
  return (
    (count === 1 ? 'Hay 1 horario guardado' : 'Hay ' + count + ' horarios guardados') +
    ': elige cuál mostrar en «Horarios generados», arriba.'
  );
}

// Up to this many accepted exceptions are listed at once; a longer list
// starts folded to its count, so the timetable stays in sight.
const exceptionsShownUnfolded = 3;

function ExceptionsBanner({ labels, open, onToggle }: { labels: string[]; open: boolean; onToggle: (open: boolean) => void }) {
  return (
    <div className={'viol-banner' + (open ? ' open' : '')} role="status">
      <button type="button" className="viol-head" aria-expanded={open} onClick={() => onToggle(!open)}>
        <strong>Esta copia acepta excepciones</strong>
        <span className="viol-count">{labels.length}</span>
        <span className="viol-fold">{open ? 'Ocultar' : 'Mostrar'}</span>
      </button>
      {open && (
        <ul>
          {labels.map((label, i) => (
            <li key={i}>{label}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function ScheduleView() {
  const { snapshot, result, generating, validationIssues, view, viewResourceId, compare } = useAppState();
  const { navigateTo, setView, clearCompare, loadSetupFromSchedule } = useActions();
  const [confirmLoad, setConfirmLoad] = useState(false);
  // Folded or not as the user chose; until then a long list starts folded.
  const [exceptionsOpen, setExceptionsOpen] = useState<boolean | null>(null);

  const active = useMemo(
    () => snapshot?.schedules.find((s) => s.id === snapshot.project.active_schedule_id) ?? null,
    [snapshot],
  );
  const ids = useMemo(() => (snapshot ? comparisonIds(compare, snapshot) : []), [snapshot, compare]);
  const list = useMemo(() => (snapshot ? viewList(snapshot, view) : []), [snapshot, view]);
  // The chooser's entries change only with the list: the page is drawn again
  // on every state change (a move's busy notice, for one).
  const options = useMemo(() => list.map((e) => ({ id: e.id, name: e.name })), [list]);
  if (!snapshot) return null;

  const resource = shownResource(viewResourceId, list);
  const exceptions = (active?.violations ?? []).map((v) => v.label).filter((l) => !!l);
  const status = result?.status ?? null;
  const hasSessions = snapshot.sessions.length > 0;
  const compareMode = ids.length >= 2 && resource !== null;
  const batch = active ? snapshot.batches.find((b) => b.id === active.batch_id) : undefined;
  const stale = batch?.context_is_current === false;

  let main;
  let gridShown = false;
  if (!compareMode && status === 'INFEASIBLE' && result?.diagnosis) {
    main = <InfeasibilityDiagnosis summary={result.diagnosis.summary} conflicts={result.diagnosis.conflicts} />;
  } else if (compareMode) {
    main = (
      <div className="cmp-grid">
        {ids.map((id) => (
          <ComparePane key={id} id={id} view={view} resourceId={resource} snapshot={snapshot} />
        ))}
      </div>
    );
  } else if (hasSessions && resource !== null) {
    main =
      view === 'room' && !snapshot.sessions.some((s) => s.room_id) ? (
        <div className="empty-state">
          <h3>Las sesiones no tienen aula asignada</h3>
          <p className="muted">
            El motor asigna aula solo a las actividades que la requieren. Asigna un aula a tus actividades en la pestaña{' '}
            <b>Sesiones</b> (campo <i>Aula</i>) y vuelve a generar para ver esta vista.
          </p>
        </div>
      ) : (
        <ActiveTimetable view={view} resourceId={resource} />
      );
    gridShown = !(view === 'room' && !snapshot.sessions.some((s) => s.room_id));
  } else if (!active && snapshot.schedules.length > 0) {
    // The active timetable was deleted (or never chosen) while others
    // remain: nothing is chosen for the user, the page says where to choose.
    main = (
      <div className="empty-state no-active">
        <h3>{noActiveTitle}</h3>
        <p className="muted">{noActiveText(snapshot.schedules.length)}</p>
      </div>
    );
  } else {
    main = (
      <div className="empty-state">
        <h3>Aún no hay horario</h3>
        <p className="muted">Configura los datos y pulsa «Generar».</p>
      </div>
    );
  }

  return (
    <div className="schedule-wrap">
      {validationIssues && validationIssues.length > 0 && (
        <div className="validation-block">
          <div className="vb-head">
            <h3>No se puede generar el horario</h3>
            <div className="muted">Revisa estos límites (comprobación previa, sin motor).</div>
          </div>
          {validationIssues.map((issue, i) => (
            <div className="conflict" key={i}>
              <div className="vb-row">
                <span>
                  <b>{issue.resource_name}</b> <span className="muted">{'— ' + scopeWord(issue.scope)}</span>
                </span>
                <button type="button" className="btn btn-sm btn-ghost" onClick={() => navigateTo(issueTarget(issue))}>
                  Ir a sesiones →
                </button>
              </div>
              <div>{issue.message}</div>
            </div>
          ))}
        </div>
      )}
      <GenerationZone />
      {generating ? <GenerationProgressBanner /> : <GenerationHintsBanner />}
      {!compareMode && exceptions.length > 0 && (
        <ExceptionsBanner
          labels={exceptions}
          open={exceptionsOpen ?? exceptions.length <= exceptionsShownUnfolded}
          onToggle={(open) => setExceptionsOpen(open)}
        />
      )}
      {!compareMode && status && (
        <ResultStatus
          status={status}
          wallMs={result?.statistics?.wall_time_ms ?? null}
          warnings={result?.warnings ?? []}
        />
      )}
      {(hasSessions || compareMode) && (
        <div className="view-bar">
          {viewTabs.map((t) => (
            <button
              type="button"
              key={t.view}
              className={'tab' + (view === t.view ? ' active' : '')}
              onClick={() => setView(t.view, null)}
            >
              {t.label}
            </button>
          ))}
          <SearchSelect
            options={options}
            value={resource}
            onChange={(id) => setView(view, id)}
          />
          {compareMode && (
            <button type="button" className="btn btn-sm btn-ghost cmp-exit" onClick={clearCompare}>
              Salir de comparación
            </button>
          )}
          {!compareMode && stale && (
            <span className="ctx-history-inline" role="status">
              <button type="button" className="ctx-history-load" onClick={() => setConfirmLoad(true)}>
                Cargar
              </button>{' '}
              <span className="ctx-history-label" title="Este horario conserva la configuración con la que fue generado">
                configuración distinta a la actual
              </span>
            </span>
          )}
        </div>
      )}
      {confirmLoad && (
        <ConfirmDialog
          title={restoreTitle}
          message={restoreMessage}
          confirmLabel="Cargar setup"
          onConfirm={() => {
            setConfirmLoad(false);
            const id = snapshot.project.active_schedule_id;
            if (id) void loadSetupFromSchedule(id);
          }}
          onCancel={() => setConfirmLoad(false)}
        />
      )}
      {!compareMode && <DropVerdictBox />}
      {main}
      {/* Broken preferences are those of the timetable drawn above, which
          need not be the last run's. */}
      {gridShown && active?.quality && <QualitySummary quality={active.quality} />}
    </div>
  );
}
