" Jumps to tags of the generated file and writes where each jump landed.
set nocompatible notagrelative
let &tags = $QUARVEL_TAGS
let s:result = []

function! s:Jump(name) abort
  try
    execute 'tag ' . a:name
    call add(s:result, a:name . ' ' . expand('%') . ':' . line('.') . ':' . getline('.'))
  catch
    call add(s:result, a:name . ' failed: ' . v:exception)
  endtry
endfunction

for s:name in ['Square', 'side_length', 'url_join', 'SIDES']
  call s:Jump(s:name)
endfor
let s:area = map(taglist('^area$'), {_, t -> t.filename . ':' . t.line . ':class:' . get(t, 'class', '')})
call add(s:result, 'area ' . len(s:area) . ' matches: ' . join(sort(s:area), ' '))

call writefile(s:result, $QUARVEL_RESULT)
qall!
