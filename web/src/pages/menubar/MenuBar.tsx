// The menu bar at the top of the window: "Archivo", "Ver" and "Ayuda", one
// open at a time, submenus on hover or focus, the about box and the update
// check shared by both.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { api } from '../../client/api';
import { toast } from '../../client/AppToaster';
import { errorMessage } from '../../client/errors';
import type { BuiltinExampleInfo } from '../../client/records';
import { useActions, useAppState } from '../../store';
import { getZoom, resetZoom, subscribeZoom, zoomIn, zoomOut } from '../../zoom/uiZoom';
import { AboutDialog } from './AboutDialog';
import { buildMenus, runUpdateCheck, type MenuEntry } from './menuModel';

export interface MenuBarProps {
  onNavigate: (tab: string) => void;
}

export function renderMenuItem(entry: MenuEntry, position: number, close: () => void) {
  if (entry.kind === 'separator') return <div className="menu-sep" key={position} />;
  if (entry.kind === 'submenu') {
    return (
      <div
        key={position}
        className={'menu-item submenu' + (entry.disabled ? ' disabled' : '')}
        role="menuitem"
        aria-haspopup="menu"
        aria-disabled={entry.disabled || undefined}
        tabIndex={entry.disabled ? -1 : 0}
      >
        <span className="menu-label">{entry.label}</span>
        <span className="chev">▶</span>
        {!entry.disabled && (
          <div className="menu-panel" role="menu">
            {entry.items.map((e, i) => renderMenuItem(e, i, close))}
          </div>
        )}
      </div>
    );
  }
  const run = () => {
    if (entry.disabled) return;
    close();
    entry.onClick?.();
  };
  return (
    <div
      key={position}
      className={'menu-item' + (entry.disabled ? ' disabled' : '')}
      role="menuitem"
      aria-disabled={entry.disabled || undefined}
      tabIndex={entry.disabled ? -1 : 0}
      onClick={run}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          run();
        }
      }}
    >
      <span className="menu-label">{entry.label}</span>
      {entry.shortcut && <span className="shortcut">{entry.shortcut}</span>}
    </div>
  );
}

export function MenuBar({ onNavigate }: MenuBarProps) {
  const { snapshot, recentProjects } = useAppState();
  const actions = useActions();
  const [openId, setOpenId] = useState<string | null>(null);
  const [about, setAbout] = useState(false);
  const [checking, setChecking] = useState(false);
  const [examples, setExamples] = useState<BuiltinExampleInfo[]>([]);
  const zoom = useSyncExternalStore(subscribeZoom, getZoom);
  const barRef = useRef<HTMLDivElement>(null);
  const helpRef = useRef<HTMLButtonElement>(null);
  const checkingRef = useRef(false);

  useEffect(() => {
    let gone = false;
    api.listBuiltinExamples().then(
      (list) => {
        if (!gone && Array.isArray(list)) setExamples(list);
      },
      () => {},
    );
    return () => {
      gone = true;
    };
  }, []);

  useEffect(() => {
    if (openId === null) return;
    const onDown = (e: MouseEvent) => {
      if (!barRef.current?.contains(e.target as Node)) setOpenId(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        setOpenId(null);
      }
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [openId]);

  const close = useCallback(() => setOpenId(null), []);

  const checkForUpdatesUi = useCallback(async () => {
    setOpenId(null);
    if (checkingRef.current) return;
    checkingRef.current = true;
    setChecking(true);
    try {
      await runUpdateCheck(
        api.checkForUpdates,
        {
          success: (t, d) => toast.success(t, { description: d }),
          message: (t) => toast.message(t),
          error: (t, d) => toast.error(t, { description: d }),
        },
        errorMessage,
      );
    } finally {
      checkingRef.current = false;
      setChecking(false);
    }
  }, []);

  const closeAbout = useCallback(() => {
    setAbout(false);
    requestAnimationFrame(() => helpRef.current?.focus());
  }, []);

  const menus = buildMenus({
    hasProject: snapshot !== null,
    recentProjects,
    examples,
    zoomFactor: zoom,
    checking,
    newProject: () => void actions.newProject(),
    openProject: () => void actions.openProject(),
    openRecent: (p) => void actions.openRecent(p),
    importProblem: () => void actions.importProblem(),
    importBuiltinExample: (id) => void actions.importBuiltinExample(id),
    saveProjectAs: () => void actions.saveProjectAs(),
    navigate: onNavigate,
    zoomIn,
    zoomOut,
    resetZoom,
    checkForUpdates: () => void checkForUpdatesUi(),
    showAbout: () => setAbout(true),
  });

  return (
    <div className="menubar" ref={barRef}>
      {menus.map((menu) => {
        const isOpen = openId === menu.id;
        return (
          <div className={'menu' + (isOpen ? ' open' : '')} key={menu.id}>
            <button
              type="button"
              ref={menu.id === 'ayuda' ? helpRef : undefined}
              className="menu-trigger"
              aria-haspopup="menu"
              aria-expanded={isOpen}
              onClick={() => setOpenId(isOpen ? null : menu.id)}
              onMouseEnter={() => {
                if (openId !== null && openId !== menu.id) setOpenId(menu.id);
              }}
            >
              {menu.label}
            </button>
            {isOpen && (
              <div className="menu-panel" role="menu">
                {menu.items.map((e, i) => renderMenuItem(e, i, close))}
              </div>
            )}
          </div>
        );
      })}
      {about && (
        <AboutDialog checkingForUpdates={checking} onCheckForUpdates={() => void checkForUpdatesUi()} onDismiss={closeAbout} />
      )}
    </div>
  );
}
