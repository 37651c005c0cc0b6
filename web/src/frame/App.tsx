// The application frame: menu bar, dark sidebar (brand, navigation, recent
// projects), top bar, the content area, the working chip and the blocking
// overlay; it turns store errors into toasts, binds the zoom keys and runs
// the start-up sequence (read the state, reopen the newest recent project).
import { Fragment, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { toast } from '../client/AppToaster';
import { errorMessage, isApiError } from '../client/errors';
import { MenuBar } from '../pages/menubar/MenuBar';
import { RepairFlowDialog } from '../pages/timetable/RepairDialog';
import { ScheduleView } from '../pages/timetable/ScheduleView';
import { useStore } from '../store';
import { FilePlusIcon, FolderOpenIcon } from '../widgets/icons';
import { initUiZoom, resetZoom, zoomIn, zoomOut } from '../zoom/uiZoom';
import { navSections } from './navSections';
import { RecentList } from './RecentList';
import { SetupPage, type FocusRequest } from './SetupPage';

const focusLifetimeMs = 6000;

// Lives as long as the page: the newest recent project is reopened at most
// once per page load.
let reopenAttempted = false;

export function resetReopenFlagForTests(): void {
  reopenAttempted = false;
}

export function zoomKeyAction(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>): 'in' | 'out' | 'reset' | null {
  if (!e.ctrlKey || e.metaKey || e.altKey) return null;
  if (e.key === '+' || e.key === '=') return 'in';
  if (e.key === '-' || e.key === '_') return 'out';
  if (e.key === '0') return 'reset';
  return null;
}

export function App() {
  const store = useStore();
  const { snapshot, projectPath, loading, busyOps, busyText, error, errorDetail, navTarget, result, recentProjects } = store;
  const [tab, setTab] = useState('grid');
  const [focus, setFocus] = useState<FocusRequest | null>(null);
  const shellRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const latest = useRef(store);
  latest.current = store;

  // Start-up: read the state; with no project open, reopen the newest entry.
  // A project already open (the page was reloaded) may have a generation
  // running, whose progress the page then shows.
  useEffect(() => {
    let gone = false;
    latest.current.refresh().then(
      () => {
        if (!gone) latest.current.followRunningGeneration();
      },
      (e: unknown) => {
        if (!(isApiError(e) && e.code === 'no_project')) {
          toast.error(errorMessage(e));
          return;
        }
        if (gone || reopenAttempted) return;
        reopenAttempted = true;
        const newest = latest.current.recentProjects[0];
        if (newest) void latest.current.openRecent(newest.path);
      },
    );
    return () => {
      gone = true;
    };
  }, []);

  useEffect(() => {
    void initUiZoom();
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = zoomKeyAction(e);
      if (!action) return;
      e.preventDefault();
      if (action === 'in') zoomIn();
      else if (action === 'out') zoomOut();
      else resetZoom();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    if (error) {
      if (errorDetail) toast.error(error, { description: errorDetail });
      else toast.error(error);
      latest.current.clearError();
    }
  }, [error, errorDetail]);

  useEffect(() => {
    if (!navTarget) return;
    setTab(navTarget.tab);
    setFocus({ entityId: navTarget.entityId, resource: navTarget.resource });
    latest.current.clearNav();
  }, [navTarget]);

  useEffect(() => {
    if (focus === null) return;
    const timer = setTimeout(() => setFocus(null), focusLifetimeMs);
    return () => clearTimeout(timer);
  }, [focus]);

  useEffect(() => {
    if (result && result.status !== 'INFEASIBLE' && result.status !== 'UNKNOWN') setFocus(null);
  }, [result]);

  useEffect(() => {
    const busy = busyOps > 0;
    document.body.classList.toggle('vestrano-busy', busy);
    if (busy) shellRef.current?.setAttribute('inert', '');
    else shellRef.current?.removeAttribute('inert');
  }, [busyOps]);

  useEffect(
    () => () => {
      document.body.classList.remove('vestrano-busy');
      shellRef.current?.removeAttribute('inert');
    },
    [],
  );

  // The work area scrolls as one: a section opens at its top, not where the
  // previous one was left (its heading, "＋ Añadir" and the column headers in
  // sight). Before the page's own effects, which may bring a row into view.
  useLayoutEffect(() => {
    const el = contentRef.current;
    if (!el) return;
    el.scrollTop = 0;
    el.scrollLeft = 0;
  }, [tab]);

  const hasProject = snapshot !== null;

  return (
    <div className="app-shell" ref={shellRef}>
      <MenuBar onNavigate={setTab} />
      <div className="app-body">
        <aside className="sidebar">
          <div className="brand">
            Vestrano<span>.</span>
          </div>
          {navSections.map((section, i) => (
            <Fragment key={section.section ?? i}>
              {section.section && <div className="nav-section">{section.section}</div>}
              {section.items.map((item) => (
                <button
                  key={item.id}
                  type="button"
                  className={'nav-item' + (tab === item.id ? ' active' : '')}
                  disabled={!hasProject}
                  onClick={() => setTab(item.id)}
                >
                  {item.label}
                </button>
              ))}
            </Fragment>
          ))}
          <div className="nav-section">Recientes</div>
          <RecentList
            entries={recentProjects}
            currentPath={projectPath}
            onOpen={(path) => void store.openRecent(path)}
            onRemove={(path) => store.removeRecent(path)}
          />
          <div className="sidebar-foot">
            {hasProject ? snapshot.activities.length + ' sesiones definidas' : 'sin proyecto'}
            <br />
            <span className="path-line" title={projectPath ?? ''}>
              {projectPath ?? 'no guardado'}
            </span>
          </div>
        </aside>
        <main className="main">
          <div className="topbar">
            <h1>{hasProject ? snapshot.project.name : 'Vestrano'}</h1>
            {hasProject && <span className="path">{projectPath ?? 'no guardado'}</span>}
            <div className="spacer" />
          </div>
          {loading && (
            <div className="toast toast-loading" role="status" aria-live="polite">
              <span className="spinner" /> Trabajando…
            </div>
          )}
          <div className={'content nopad' + (hasProject ? '' : ' has-welcome')} ref={contentRef}>
            {!hasProject ? (
              <Welcome onNew={() => void store.newProject()} onOpen={() => void store.openProject()} />
            ) : tab === 'schedule' ? (
              <ScheduleView />
            ) : (
              <SetupPage tab={tab} focus={focus} />
            )}
          </div>
        </main>
      </div>
      {busyOps > 0 && (
        <div className="relocate-overlay" role="status" aria-live="polite">
          <div className="relocate-card">
            <span className="spinner" /> {busyText ?? 'Trabajando…'}
          </div>
        </div>
      )}
      <RepairFlowDialog />
    </div>
  );
}

function Welcome({ onNew, onOpen }: { onNew: () => void; onOpen: () => void }) {
  return (
    <div className="empty-state welcome">
      <h3>Sin proyecto abierto</h3>
      <p className="muted">Crea un horario nuevo o abre un archivo .vestrano.</p>
      <div className="welcome-actions">
        <button type="button" className="welcome-card" onClick={onNew}>
          <span className="welcome-icon">
            <FilePlusIcon size={18} />
          </span>
          <span className="welcome-card-title">Nuevo proyecto</span>
          <span className="welcome-card-desc">Empieza un horario desde cero</span>
        </button>
        <button type="button" className="welcome-card" onClick={onOpen}>
          <span className="welcome-icon">
            <FolderOpenIcon size={18} />
          </span>
          <span className="welcome-card-title">Abrir archivo</span>
          <span className="welcome-card-desc">Continúa con un .vestrano guardado</span>
        </button>
      </div>
    </div>
  );
}
