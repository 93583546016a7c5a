// A screen with edits not yet saved (the settings) holds the way out: the navigation asks the
// user to save or drop them first. One screen at a time registers; the shell asks it.
import { createContext, useContext, useEffect, useRef, type ReactNode } from "react";

export interface LeaveGuard {
  hasUnsavedChanges(): boolean;
  save(): void;
}

interface GuardSlot {
  current: LeaveGuard | null;
}

const LeaveGuardContext = createContext<GuardSlot | null>(null);

export function LeaveGuardProvider({ slot, children }: { slot: GuardSlot; children: ReactNode }) {
  return <LeaveGuardContext.Provider value={slot}>{children}</LeaveGuardContext.Provider>;
}

/** Holds the way out while the screen is shown; the latest guard given is the one asked. */
export function useLeaveGuard(guard: LeaveGuard): void {
  const slot = useContext(LeaveGuardContext);
  const latest = useRef(guard);
  latest.current = guard;
  useEffect(() => {
    if (!slot) return undefined;
    const registered: LeaveGuard = {
      hasUnsavedChanges: () => latest.current.hasUnsavedChanges(),
      save: () => latest.current.save(),
    };
    slot.current = registered;
    return () => {
      if (slot.current === registered) slot.current = null;
    };
  }, [slot]);
}
