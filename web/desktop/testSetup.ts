// Loaded before every unit test file: what the window loads after its first paint.
import { preloadModalFrame } from "./editor/dialogs/ModalFrame";

await preloadModalFrame();
