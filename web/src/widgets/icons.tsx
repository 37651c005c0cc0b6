// The interface's ten line icons on a 24 × 24 view box, drawn in the current
// text colour.
import type { ReactNode } from 'react';

interface IconProps {
  size?: number;
  className?: string;
}

function Line({ size = 16, className, children, strokeWidth = 2 }: IconProps & { children: ReactNode; strokeWidth?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      className={className}
    >
      {children}
    </svg>
  );
}

export const TrashIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M3 6h18" />
    <path d="M19 6l-1.2 14a2 2 0 0 1-2 2H8.2a2 2 0 0 1-2-2L5 6" />
    <path d="M10 11v6M14 11v6" />
    <path d="M9 6V4a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2" />
  </Line>
);

export const InfoIcon = (p: IconProps) => (
  <Line {...p}>
    <circle cx="12" cy="12" r="10" />
    <path d="M12 12v4" />
    <path d="M12 8h.01" />
  </Line>
);

export const ShuffleIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M4 20L20 4" />
    <path d="M15 4h5v5" />
    <path d="M20 15v5h-5" />
    <path d="M14 14l6 6" />
    <path d="M4 4l5 5" />
  </Line>
);

export const CopyIcon = (p: IconProps) => (
  <Line {...p}>
    <rect x="8" y="8" width="14" height="14" rx="2" />
    <path d="M4 16a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2" />
  </Line>
);

export const CompareIcon = (p: IconProps) => (
  <Line {...p}>
    <rect x="3" y="4" width="7" height="16" rx="1.5" />
    <rect x="14" y="4" width="7" height="16" rx="1.5" />
  </Line>
);

export const PinIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M12 17v5" />
    <path d="M9 3h6l-1 6 4 4v2H6v-2l4-4z" />
  </Line>
);

export const PlusIcon = (p: IconProps) => (
  <Line {...p} strokeWidth={2.2}>
    <path d="M12 5v14" />
    <path d="M5 12h14" />
  </Line>
);

export const FilePlusIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z" />
    <path d="M14 2v6h6" />
    <path d="M12 12v6" />
    <path d="M9 15h6" />
  </Line>
);

export const FolderOpenIcon = (p: IconProps) => (
  <Line {...p}>
    <path d="M3 19V5a2 2 0 0 1 2-2h4l2 3h7a2 2 0 0 1 2 2v2" />
    <path d="M3 19l3-8h16l-3 8z" />
  </Line>
);

export function GripIcon({ size = 16, className }: IconProps) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" stroke="none" aria-hidden="true" className={className}>
      {[5, 12, 19].map((y) => (
        <g key={y}>
          <circle cx="9" cy={y} r="1.6" />
          <circle cx="15" cy={y} r="1.6" />
        </g>
      ))}
    </svg>
  );
}
