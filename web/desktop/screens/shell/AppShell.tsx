import { useTheme } from "next-themes";
import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { Link, useLocation } from "wouter";
import { requestNewInvoice } from "../../editor/newInvoiceRequest";
import { useAppStore } from "../../store/useAppStore";
import { joinClassNames } from "./joinClassNames";
import { LeaveDialog } from "./LeaveDialog";
import { LeaveGuardProvider, type LeaveGuard } from "../shared/leaveGuard";
import { isNavigationItemActive, navigationItems, pageLanguageTag, type NavigationItem } from "./navigation";

const brand: NavigationItem = { label: "Quorix Telu", target: "/" };

export function AppShell({ children }: { children: ReactNode }) {
  const [location, navigate] = useLocation();
  const { setTheme } = useTheme();
  const language = useAppStore().state.settings.language;
  const guard = useRef<LeaveGuard | null>(null);
  // Where the user asked to go while the screen held unsaved edits.
  const [heldMove, setHeldMove] = useState<NavigationItem | null>(null);

  useEffect(() => setTheme("light"), [setTheme]);
  useEffect(() => {
    document.documentElement.lang = pageLanguageTag(language);
  }, [language]);

  function move(item: NavigationItem) {
    if (item.newInvoice) requestNewInvoice();
    navigate(item.target);
  }

  // The link navigates by itself unless the shown screen holds the way out.
  function follow(event: MouseEvent, item: NavigationItem) {
    event.preventDefault();
    if (item.target !== location && guard.current?.hasUnsavedChanges()) setHeldMove(item);
    else move(item);
  }

  function leaveHeld(save: boolean) {
    const item = heldMove;
    setHeldMove(null);
    if (save) guard.current?.save();
    if (item) move(item);
  }

  return (
    <div className="min-h-screen">
      <nav className="app-nav">
        <Link href="/" className="app-brand" onClick={(event) => follow(event, brand)}>
          {/* The space is not drawn (the names are stacked) but gives the link its spoken name. */}
          <span className="app-brand-title">Quorix</span> <span className="app-brand-subtitle">Telu</span>
        </Link>
        <div className="app-nav-links">
          {navigationItems.map((item) => {
            const active = isNavigationItemActive(item, location);
            return (
              <Link
                key={item.target}
                href={item.target}
                aria-current={active ? "page" : undefined}
                onClick={(event) => follow(event, item)}
              >
                <span className={joinClassNames("app-nav-item", active && "active")}>{item.label}</span>
              </Link>
            );
          })}
        </div>
      </nav>
      <main className="app-content">
        <LeaveGuardProvider slot={guard}>{children}</LeaveGuardProvider>
      </main>
      {heldMove && (
        <LeaveDialog onSave={() => leaveHeld(true)} onDrop={() => leaveHeld(false)} onStay={() => setHeldMove(null)} />
      )}
    </div>
  );
}
