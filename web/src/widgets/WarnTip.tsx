// A small focusable badge whose bubble shows on hover or focus (pure CSS).
import type { ReactNode } from 'react';
import { InfoIcon } from './icons';

export interface WarnTipProps {
  text?: string;
  icon?: ReactNode;
  label: string;
  children?: ReactNode;
  tone?: 'warn' | 'info';
}

export function WarnTip({ text, icon, label, children, tone = 'warn' }: WarnTipProps) {
  const info = tone === 'info';
  return (
    <span className="warn-tip" tabIndex={0} aria-label={label}>
      <span className={'warn-tip-ic' + (info ? ' info' : '')} aria-hidden="true">
        {icon ?? (info ? <InfoIcon /> : '!')}
      </span>
      <span className={'warn-tip-pop' + (info ? ' info-pop' : '')} role="tooltip">
        {children ?? text}
      </span>
    </span>
  );
}
