-- Drives Neovim's built-in language client against quarvel-lsp. Every wait
-- is bounded; the script ends Neovim with :cquit on any failure.
local server = os.getenv('QUARVEL_LSP')
local root = os.getenv('QUARVEL_WORKSPACE')
local timeout = 10000

local function fail(message)
  io.stderr:write('FAIL: ' .. message .. '\n')
  vim.cmd('cquit 1')
end

local function request(buf, client_id, method, params)
  local answers, err = vim.lsp.buf_request_sync(buf, method, params, timeout)
  if not answers then error(method .. ': no answer: ' .. tostring(err)) end
  local answer = answers[client_id]
  if not answer or answer.err then error(method .. ': ' .. vim.inspect(answer)) end
  return answer.result
end

local function names(symbols)
  local out = {}
  for _, s in ipairs(symbols) do
    local name = s.name
    if s.children then name = name .. '{' .. table.concat(names(s.children), ',') .. '}' end
    table.insert(out, name)
  end
  return out
end

local function expect(what, got, want)
  if got ~= want then error(what .. ': got ' .. vim.inspect(got) .. ', want ' .. vim.inspect(want)) end
end

local ok, err = pcall(function()
  vim.cmd('edit ' .. vim.fn.fnameescape(root .. '/shapes.php'))
  local buf = vim.api.nvim_get_current_buf()
  local ready = false
  local client_id = vim.lsp.start_client({
    name = 'quarvel',
    cmd = { server },
    root_dir = root,
    workspace_folders = { { uri = vim.uri_from_fname(root), name = 'workspace' } },
    on_init = function() ready = true end,
  })
  if not client_id then error('the server did not start') end
  vim.lsp.buf_attach_client(buf, client_id)
  if not vim.wait(timeout, function() return ready end, 20) then error('no answer to initialize') end

  local doc = { textDocument = vim.lsp.util.make_text_document_params(buf) }
  local symbols = request(buf, client_id, 'textDocument/documentSymbol', doc)
  expect('document symbols', table.concat(names(symbols), ' '), "'lib/base.php' Square{area}")
  expect('range of Square', symbols[2].range.start.line, 2)
  expect('name of Square', symbols[2].selectionRange.start.character, 6)

  -- An edit in the buffer reaches the server as a change.
  vim.api.nvim_buf_set_lines(buf, 5, 5, false, { 'function perimeter($s) { return 4 * $s; }' })
  symbols = request(buf, client_id, 'textDocument/documentSymbol', doc)
  expect('symbols after an edit', table.concat(names(symbols), ' '),
         "'lib/base.php' Square{area} perimeter")
  expect('line of the new function', symbols[3].range.start.line, 5)

  local found = request(buf, client_id, 'workspace/symbol', { query = 'SIDE' })
  local where = {}
  for _, s in ipairs(found) do
    table.insert(where, s.name .. '@' .. vim.fn.fnamemodify(vim.uri_to_fname(s.location.uri), ':t')
                 .. ':' .. s.location.range.start.line)
  end
  table.sort(where)
  expect('workspace symbols', table.concat(where, ' '), 'SIDES@base.php:1 side_length@base.php:6')

  -- A member through $this: its hover, then the jump to the parent class's
  -- method in the other file, and back.
  vim.api.nvim_win_set_cursor(0, { 4, 59 })
  local hover = request(buf, client_id, 'textDocument/hover', vim.lsp.util.make_position_params())
  expect('hover of describe', hover and hover.contents and hover.contents.value,
         '```php\n// Shape\npublic function describe()\n```')
  local members = request(buf, client_id, 'textDocument/definition',
                          vim.lsp.util.make_position_params())
  if not members or #members ~= 1 then error('member definition: ' .. vim.inspect(members)) end
  vim.lsp.util.jump_to_location(members[1], 'utf-16')
  expect('file after the member jump', vim.fn.fnamemodify(vim.api.nvim_buf_get_name(0), ':t'),
         'base.php')
  expect('cursor after the member jump', table.concat(vim.api.nvim_win_get_cursor(0), ':'), '5:18')
  vim.cmd('buffer ' .. buf)

  -- "Go to definition" on Shape in `extends Shape`, jumping as the editor does.
  vim.api.nvim_win_set_cursor(0, { 3, 23 })
  local locations = request(buf, client_id, 'textDocument/definition',
                            vim.lsp.util.make_position_params())
  if not locations or #locations ~= 1 then error('definition: ' .. vim.inspect(locations)) end
  vim.lsp.util.jump_to_location(locations[1], 'utf-16')
  expect('file after the jump', vim.fn.fnamemodify(vim.api.nvim_buf_get_name(0), ':t'), 'base.php')
  expect('cursor after the jump', table.concat(vim.api.nvim_win_get_cursor(0), ':'), '3:15')

  -- The references of describe, its declaration included.
  vim.cmd('buffer ' .. buf)
  vim.api.nvim_win_set_cursor(0, { 4, 59 })
  local params = vim.lsp.util.make_position_params()
  params.context = { includeDeclaration = true }
  local refs = request(buf, client_id, 'textDocument/references', params)
  local places = {}
  for _, l in ipairs(refs or {}) do
    table.insert(places, vim.fn.fnamemodify(vim.uri_to_fname(l.uri), ':t') .. ':' .. l.range.start.line)
  end
  table.sort(places)
  expect('references of describe', table.concat(places, ' '), 'base.php:4 shapes.php:3')

  -- Completion of a member after `Shape::`, typed into the buffer.
  vim.api.nvim_buf_set_lines(buf, 6, 6, false, { 'Shape::de' })
  vim.api.nvim_win_set_cursor(0, { 7, 9 })
  local completion = request(buf, client_id, 'textDocument/completion',
                             vim.lsp.util.make_position_params())
  local items = completion and (completion.items or completion) or {}
  expect('completion after Shape::de', items[1] and items[1].label, 'describe')
  expect('its detail', items[1] and items[1].detail, 'public function describe()')

  vim.lsp.stop_client(client_id)
  if not vim.wait(timeout, function() return vim.lsp.client_is_stopped(client_id) end, 20) then
    error('the server did not stop')
  end
end)

if not ok then fail(tostring(err)) end
io.stdout:write('ok\n')
vim.cmd('qall!')
