import { useTheme } from "next-themes";
import { useEffect, useRef } from "react";
import { Toaster } from "sonner";
import { ToastFaceLookup } from "./ToastFaceLookup";
import { keepToastsOutOfTabOrder } from "./toastTabOrder";

type ToasterTheme = "light" | "dark" | "system";

/** The one toast area of the window, drawn in the page's own colours. */
export function Toasts() {
  const { theme = "light" } = useTheme();
  const region = useRef<HTMLElement>(null);
  useEffect(() => (region.current ? keepToastsOutOfTabOrder(region.current) : undefined), []);
  return (
    <>
      <Toaster
        ref={region}
        position="bottom-right"
        theme={theme as ToasterTheme}
        className="toaster group"
        toastOptions={{
          classNames: {
            toast:
              "group toast group-[.toaster]:bg-background group-[.toaster]:text-foreground group-[.toaster]:border-border group-[.toaster]:shadow-lg",
            description: "group-[.toast]:text-muted-foreground",
            actionButton: "group-[.toast]:bg-primary group-[.toast]:text-primary-foreground",
            cancelButton: "group-[.toast]:bg-muted group-[.toast]:text-muted-foreground",
          },
        }}
      />
      <ToastFaceLookup />
    </>
  );
}
