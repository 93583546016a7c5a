import { Suspense } from "react";
import { Redirect, Route, Switch } from "wouter";
import { AppShell } from "./AppShell";
import { NotFoundPage } from "./NotFoundPage";
import { redirectedPaths, screenRoutes } from "./routes";

export function AppRoutes() {
  return (
    <AppShell>
      {/* A screen opened before it has loaded: nothing under the navigation bar meanwhile. */}
      <Suspense fallback={null}>
        <Switch>
          {screenRoutes.map(({ path, screen: Screen, slot }) => (
            // The switch shows one route at a time, so routes of one slot may share a key.
            <Route key={slot ?? path} path={path}>
              {(params) => <Screen params={params} />}
            </Route>
          ))}
          {redirectedPaths.map((path) => (
            <Route key={path} path={path}>
              <Redirect to="/" replace />
            </Route>
          ))}
          <Route>
            <NotFoundPage />
          </Route>
        </Switch>
      </Suspense>
    </AppShell>
  );
}
