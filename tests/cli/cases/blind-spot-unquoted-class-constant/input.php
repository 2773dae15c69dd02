<?php
class K {
  const QUOTED = '1';
  const BARE = 1;
}
?>
