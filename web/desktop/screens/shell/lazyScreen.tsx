// A screen kept out of the start-up script: the window opens on the invoice editor, and loads the
// other screens once the document is shown (`preload`), long before a user opens one; a screen
// opened before then is shown as soon as it arrives.
import { lazy, type ComponentType } from "react";

export interface LazyScreen {
  Screen: () => JSX.Element;
  preload(): Promise<ComponentType>;
}

export function lazyScreen(load: () => Promise<ComponentType>): LazyScreen {
  let loaded: ComponentType | null = null;
  let loading: Promise<ComponentType> | null = null;
  const preload = () =>
    (loading ??= load().then(
      (screen) => (loaded = screen),
      (error: unknown) => {
        loading = null; // the next opening tries again
        throw error;
      },
    ));
  const Waiting = lazy(() => preload().then((screen) => ({ default: screen })));
  // Once loaded, the screen is drawn in the same frame as the click that opened it.
  function Screen() {
    const Loaded = loaded;
    return Loaded ? <Loaded /> : <Waiting />;
  }
  return { Screen, preload };
}
