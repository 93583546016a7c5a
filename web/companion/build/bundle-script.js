// Bundles the companion's ES modules into one classic script for an inline <script>: an IIFE
// with no module loader and no eval, every non-ASCII character of its strings written as an
// escape, and "</script" written "<\/script". Modules the desktop shares with the page (its
// price calculator) are bundled from where they stand, TypeScript included. Gives the script
// and the absolute paths of every module in it.
import { dirname } from "node:path";
import { rolldown } from "rolldown";

export async function bundleScript(entry) {
  const bundle = await rolldown({
    input: entry,
    cwd: dirname(entry),
    onLog(level, log) {
      console.error(`companion script (${level}): ${log.message}`);
    },
  });
  try {
    const { output } = await bundle.generate({ format: "iife", codeSplitting: false, charset: "ascii", minify: true });
    if (output.length !== 1) throw new Error(`the bundle has ${output.length} files; the page takes one script`);
    return { code: output[0].code.trimEnd(), inputs: output[0].moduleIds };
  } finally {
    await bundle.close();
  }
}
