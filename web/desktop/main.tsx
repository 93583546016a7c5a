import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./config/styles.css";
import { preloadModalFrame } from "./editor/dialogs/ModalFrame";
import { App } from "./screens/shell/App";
import { preloadScreens } from "./screens/shell/routes";
import { afterNextPaint } from "./store/host/afterPaint";

const mountPoint = document.getElementById("root");
if (!mountPoint) throw new Error("The page has no #root element");

createRoot(mountPoint).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
afterNextPaint(() => {
  void preloadModalFrame();
  void preloadScreens();
});
