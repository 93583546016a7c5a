// The page's script: everything starts once the markup above it exists.
import { startCompanion } from "./start.js";

startCompanion();
