// velloray-mcp under the official MCP TypeScript SDK: its stdio client starts the tool,
// initialises, lists the tools (the SDK validates them against its own schemas), calls tools
// against a stand-in app on a test socket, and sees an unknown tool refused.
//
// Usage: node conformance.mjs PATH-TO-velloray-mcp
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

const program = process.argv[2];
assert.ok(program, 'usage: node conformance.mjs PATH-TO-velloray-mcp');

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vmcp-'));
const socketPath = path.join(folder, 'agent.sock');

// The stand-in application: one JSON object per line, one reply line per request.
const layoutView = {
  grid: { columns: 4, rows: 6, spots_per_page: 24, dock_max: 4, folder_page_size: 9, max_pages: 15 },
  dock: [{ type: 'app', id: 'com.apple.mobilesafari', name: 'Safari' }],
  pages: [[{ type: 'folder', name: 'Games', items: [{ type: 'app', id: 'com.example.chess', name: 'Chess' }] }]],
  shelf: [],
  app_library: [],
  issues: [],
  device: { kind: 'iPhone', system: '17.5', sample: true },
  can_be_applied: false,
  apply_note: 'This is the sample iPhone; there is no device to apply to.',
  unsaved_edits: 0,
};
const requests = [];
function answer(request) {
  switch (request.tool) {
    case 'get_layout':
      return { result: layoutView };
    case 'propose_layout':
      return {
        result: {
          ok: true, changed_the_draft: true, pages: request.arguments.pages.length,
          left_out_and_parked_on_shelf: [], problems: [],
          next: 'Ask the person to review the draft in Velloray. This is the sample iPhone; there is no device to apply to.',
        },
      };
    default:
      return { error: 'Unknown tool.' };
  }
}
const app = net.createServer((connection) => {
  let pending = '';
  connection.on('data', (chunk) => {
    pending += chunk;
    for (let end; (end = pending.indexOf('\n')) >= 0;) {
      const request = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      requests.push(request);
      connection.write(JSON.stringify(answer(request)) + '\n');
    }
  });
});
await new Promise((resolve) => app.listen(socketPath, resolve));

const transport = new StdioClientTransport({
  command: program,
  args: [],
  env: { HOME: folder, PATH: process.env.PATH ?? '/usr/bin:/bin', VELLORAY_AGENT_SOCKET: socketPath },
  stderr: 'inherit',
});
const client = new Client({ name: 'velloray-conformance', version: '1.0.0' });

try {
  await client.connect(transport);
  const info = client.getServerVersion();
  assert.equal(info.name, 'velloray');
  assert.equal(info.version, '0.1.0');
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  assert.match(client.getInstructions(), /^Velloray arranges an iPhone or iPad home screen/);

  await client.ping();

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name),
    ['get_layout', 'get_icons', 'evaluate_layout', 'propose_layout', 'list_backups']);
  const propose = tools.find((tool) => tool.name === 'propose_layout');
  assert.equal(propose.annotations.readOnlyHint, false);
  assert.deepEqual(propose.inputSchema.required, ['dock', 'pages']);

  const read = await client.callTool({ name: 'get_layout', arguments: {} });
  assert.equal(read.isError, false);
  assert.equal(read.content.length, 1);
  assert.equal(read.content[0].type, 'text');
  assert.deepEqual(JSON.parse(read.content[0].text), layoutView);
  assert.ok(read.content[0].text.startsWith('{"app_library":[],"apply_note":'), 'keys are sorted');

  const layout = { dock: ['com.apple.mobilesafari'], pages: [[{ folder: 'Games', items: ['com.example.chess'] }]] };
  const proposed = await client.callTool({ name: 'propose_layout', arguments: layout });
  assert.equal(proposed.isError, false);
  assert.equal(JSON.parse(proposed.content[0].text).changed_the_draft, true);
  assert.deepEqual(requests.at(-1), { tool: 'propose_layout', arguments: layout });

  const refused = await client.callTool({ name: 'list_backups', arguments: {} });
  assert.equal(refused.isError, true);
  assert.equal(refused.content[0].text, 'Unknown tool.');

  await assert.rejects(client.callTool({ name: 'get_layouts', arguments: {} }),
    (error) => error instanceof McpError && error.code === -32602);

  assert.equal(requests.length, 3);
  console.log('velloray-mcp speaks MCP with @modelcontextprotocol/sdk: initialise, ping, tools/list, tools/call');
} finally {
  await client.close();
  app.close();
  fs.rmSync(folder, { recursive: true, force: true });
}
