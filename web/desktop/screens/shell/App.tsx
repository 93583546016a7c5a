import { ThemeProvider } from "next-themes";
import { Router } from "wouter";
import { AppStoreProvider } from "../../store/AppStoreProvider";
import { PersistenceNotice } from "../../store/PersistenceNotice";
import type { AppStore } from "../../store/appStore";
import { AppRoutes } from "./AppRoutes";
import { DocumentShownMark } from "./DocumentShownMark";
import { Toasts } from "./Toasts";

/** The whole window: theme, document store, routes and the toast area. */
export function App({ store }: { store?: AppStore }) {
  return (
    <ThemeProvider attribute="class" defaultTheme="light" enableSystem={false}>
      <AppStoreProvider store={store}>
        <PersistenceNotice />
        <Router>
          <AppRoutes />
        </Router>
        <Toasts />
        <DocumentShownMark />
      </AppStoreProvider>
    </ThemeProvider>
  );
}
